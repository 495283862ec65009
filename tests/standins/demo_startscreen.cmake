# The sample start screen of the demo (scripts/demo installs it as ktstartscreen.exe).
starter_standin_program(demo_startscreen ${CMAKE_SOURCE_DIR}/demo/startscreen/demo_start_screen.cpp)
target_include_directories(demo_startscreen PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/standins)
target_link_options(demo_startscreen PRIVATE -mwindows)
