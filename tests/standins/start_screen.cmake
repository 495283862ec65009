# Stand-in for the start-screen program (a GUI program, as the real one is).
starter_standin_program(standin_startscreen ${CMAKE_CURRENT_SOURCE_DIR}/standins/start_screen.cpp)
target_link_options(standin_startscreen PRIVATE -mwindows)
