starter_standin(standin_preload SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/standins/preload.cpp
                DEF ${CMAKE_CURRENT_SOURCE_DIR}/standins/preload.def)
