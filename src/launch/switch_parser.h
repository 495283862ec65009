#pragma once
#include "platform/text.h"

// Reads the switches -a, -b, -p and -r (either case, '-' or '/') from the
// re-quoted argument line; each takes the next argument as its value.
// Values longer than 259 characters are cut to 259.
void ParseSwitches(const wchar_t* argLine, text::Span profileName, text::Span configName, text::Span platformName,
                   text::Span ddeAppName);
