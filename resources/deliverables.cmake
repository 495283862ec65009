# The deliverables: one line each. The four texts are built into the
# executable scrambled (see README, "Built-in texts"). ICONS_FROM reuses
# another deliverable's icons and version block; CORRUPT damages a block.
starter_deliverable(velmar INI "velmar.ini" MAINDLL "*" OEM "oeminfo.dll" TEMPLATE "%2;%2\\%5;%1\\Common"
                    HUE 0.58 PRODUCT "Velmar" SEED 0x5EB1A7)
starter_deliverable(orsina INI "*" MAINDLL "orsina_app.dll" OEM "oeminfo.dll" TEMPLATE "%2\\%5;%2;%1\\Shared"
                    HUE 0.08 PRODUCT "Orsina" SEED 0x0251AA)
