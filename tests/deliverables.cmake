# Test deliverables: same sources as the product, other built-in texts.
starter_deliverable(corrupt_block INI "velmar.ini" MAINDLL "*" OEM "oeminfo.dll" TEMPLATE "%2" SEED 0x77 ICONS_FROM velmar CORRUPT)
