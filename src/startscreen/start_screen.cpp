#include "startscreen/start_screen.h"

unsigned long LaunchStartScreen(const StartScreenParams&) { return 0; }
