#pragma once
#include "environment/launcher_files.h"

// The deliverable's built-in texts, unscrambled before wWinMain runs.
const BuiltinTexts& GetBuiltinTexts();
