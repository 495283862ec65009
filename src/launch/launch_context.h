#pragma once
// The launcher's working record, carried from phase to phase.
#include <windows.h>

#include <cstddef>

#include "common/limits.h"
#include "platform/heap_text.h"
#include "platform/unique_any.h"

struct IOemInfo;

// The options that begin an argument, found when the command line is captured
// and acted on by the option scan.
struct CommandLineOptions {
  bool registerForm = false;
  bool unregisterForm = false;
  bool stopForConnect = false;
  bool profiler = false;
  bool reserveLowAddressSpace = false;
};

struct LaunchContext {
  HINSTANCE instance = nullptr;
  int showCommand = 0;
  platform::HeapText argLine;  // re-quoted arguments
  size_t argLineCapacity = 0;
  CommandLineOptions options;
  wchar_t mainDllName[kPathChars] = {};
  wchar_t oemLibraryPath[kPathChars] = {};
  wchar_t iniPath[kPathChars] = {};
  wchar_t searchPath[kSearchPathChars] = {};
  bool registerMode = false;
  bool unregisterMode = false;
  HMODULE oemLibrary = nullptr;
  IOemInfo* oemInfo = nullptr;
  wchar_t productTitle[kPathChars] = {};
  wchar_t productKey[kPathChars] = {};
  wchar_t translationFilePath[kLongPathChars] = {};
  wchar_t moduleDir[kPathChars] = {};
  wchar_t userDataDir[kPathChars] = {};    // empty when there is none
  wchar_t commonDataDir[kPathChars] = {};
  wchar_t profileName[kPathChars] = {};
  wchar_t configName[kPathChars] = {};
  wchar_t platformName[kPathChars] = {};
  wchar_t ddeAppName[kPathChars] = {};
  bool userDataDirChanged = false;
  unsigned long startScreenThreadId = 0;
  platform::UniqueHandle startScreenProcess;  // held until the launch ends
  int exitCode = 0;
};

// Process-wide values: the launcher's exports hand them out.
extern wchar_t g_mainDllPath[kLongPathChars];
extern HMODULE g_mainDll;
