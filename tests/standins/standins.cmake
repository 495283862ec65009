starter_standin(standin_main SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/standins/main_dll.cpp
                DEF ${CMAKE_CURRENT_SOURCE_DIR}/standins/main_dll.def)
starter_standin(standin_main_no_thread SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/standins/main_dll.cpp
                DEF ${CMAKE_CURRENT_SOURCE_DIR}/standins/main_dll_no_thread.def)
starter_standin(standin_main_no_runapp SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/standins/main_dll.cpp
                DEF ${CMAKE_CURRENT_SOURCE_DIR}/standins/main_dll_no_runapp.def)
starter_standin(standin_oeminfo SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/standins/oeminfo.cpp
                DEF ${CMAKE_CURRENT_SOURCE_DIR}/standins/oeminfo.def)
starter_standin(standin_oeminfo_no_factory SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/standins/oeminfo.cpp
                DEF ${CMAKE_CURRENT_SOURCE_DIR}/standins/oeminfo_no_factory.def)
