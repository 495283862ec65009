# Self-registering modules, one per set of entry points (see self_reg_module.cpp).
foreach(variant full install install_register servers none)
  starter_standin(standin_selfreg_${variant} SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/standins/self_reg_module.cpp
                  DEF ${CMAKE_CURRENT_SOURCE_DIR}/standins/self_reg_module_${variant}.def)
endforeach()
