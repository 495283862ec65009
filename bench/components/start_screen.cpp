// The start-screen program for the benchmark: a GUI program that ends at once.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, wchar_t*, int) { return 0; }
