# The translation library "csicore.dll", with and without Supp_Translate
# (install the build output under the name csicore.dll).
starter_standin(standin_csicore SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/standins/translation_library.cpp
                DEF ${CMAKE_CURRENT_SOURCE_DIR}/standins/translation_library.def)
starter_standin(standin_csicore_no_translate SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/standins/translation_library.cpp
                DEF ${CMAKE_CURRENT_SOURCE_DIR}/standins/translation_library_no_translate.def)
