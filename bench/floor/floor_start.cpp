// Floor programs of a start: the platform calls a normal start of the
// launcher makes, with no logic of their own around them. Built three times:
//   FLOOR_LEVEL 1 (floor A): loads the OEM information library, the preloaded
//     module and the main DLL and calls RunAppW with the launcher's argument line.
//   FLOOR_LEVEL 2 (floor B): A plus the platform calls of a start without the
//     start screen: command line, INI reads, environment reads and writes,
//     shell folders, folder tests, registry, the display check, SearchPathW.
//   FLOOR_LEVEL 3: B plus the start screen: its folder tests, the parameter
//     file written through MSXML, and the start-screen program started.
// Each sits in an installation's folder beside the launcher, named like it
// (velmar.ini, velmar.dll, oeminfo.dll, x64\gfxcore.dll).
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <initializer_list>

#if FLOOR_LEVEL >= 3
#include <msxml.h>
#endif

namespace {

constexpr size_t kPath = 260;
constexpr size_t kLong = 3120;

struct Oem {
  void* const* table;
};
using TextFn = const wchar_t* (*)(Oem*);
using VersionFn = unsigned long (*)(Oem*);
using CallFn = void (*)(Oem*);
using FactoryFn = Oem* (*)();
using RunAppFn = int(WINAPI*)(HINSTANCE, HINSTANCE, wchar_t*, int);
using SetThreadIdFn = void(WINAPI*)(unsigned long);

struct Start {
  wchar_t folder[kPath] = {};        // the program's folder
  wchar_t ini[kPath] = {};
  wchar_t searchPath[kLong] = {};
  wchar_t oemLibrary[kPath] = {};
  wchar_t mainDll[kPath] = {};
  wchar_t preload[kPath] = {};
  wchar_t userDataDir[kPath] = {};
  wchar_t commonDataDir[kPath] = {};
  wchar_t productTitle[kPath] = {};
  wchar_t productKey[kPath] = {};
  wchar_t versionText[32] = {};
  Oem* oem = nullptr;
  unsigned long startScreenThread = 0;
};

HMODULE LoadQuietly(const wchar_t* path) {
  UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS);
  HMODULE module = LoadLibraryW(path);
  SetErrorMode(previous);
  return module;
}

void Join(wchar_t* out, const wchar_t* a, const wchar_t* b) { swprintf(out, kPath, L"%ls%ls", a, b); }


void LocateFiles(Start& s) {
  GetModuleFileNameW(nullptr, s.folder, kPath);
  *wcsrchr(s.folder, L'\\') = L'\0';
  Join(s.ini, s.folder, L"\\velmar.ini");
  Join(s.oemLibrary, s.folder, L"\\oeminfo.dll");
  Join(s.mainDll, s.folder, L"\\velmar.dll");
  Join(s.preload, s.folder, L"\\x64\\gfxcore.dll");
}

void LoadIdentity(Start& s) {
  HMODULE library = LoadQuietly(s.oemLibrary);
  auto factory = library ? reinterpret_cast<FactoryFn>(reinterpret_cast<void*>(GetProcAddress(library, "new_IOemInfo")))
                         : nullptr;
  s.oem = factory ? factory() : nullptr;
  if (!s.oem) return;
  auto text = [&](int slot) { return reinterpret_cast<TextFn>(s.oem->table[slot])(s.oem); };
  unsigned long version = reinterpret_cast<VersionFn>(s.oem->table[7])(s.oem);
  swprintf(s.versionText, 32, L"%d.%d", static_cast<int>(version & 0xFFFF), static_cast<int>(version >> 16));
  swprintf(s.productTitle, kPath, L"%ls %ls", text(3), s.versionText);
  swprintf(s.productKey, kPath, L"SOFTWARE\\%ls\\%ls\\%ls", text(17), text(3), s.versionText);
}

int HandOff(Start& s) {
  LoadQuietly(s.preload);
  HMODULE main = LoadQuietly(s.mainDll);
  if (!main) return 255;
  auto runApp = reinterpret_cast<RunAppFn>(reinterpret_cast<void*>(GetProcAddress(main, "RunAppW")));
  auto setThreadId =
      reinterpret_cast<SetThreadIdFn>(reinterpret_cast<void*>(GetProcAddress(main, "SetStartScreenThreadId")));
  if (!runApp) return 255;
  if (setThreadId) setThreadId(s.startScreenThread);
  wchar_t commandLine[kPath + 32];
  swprintf(commandLine, kPath + 32, L" /_CSIniFileName_:\"%ls\"", s.ini);
  return runApp(main, nullptr, commandLine, SW_SHOWDEFAULT);
}

#if FLOOR_LEVEL >= 2

bool Exists(const wchar_t* path) {
  WIN32_FIND_DATAW data;
  HANDLE found = FindFirstFileW(path, &data);
  if (found == INVALID_HANDLE_VALUE) return false;
  FindClose(found);
  return true;
}

void ReadIni(const Start& s, const wchar_t* section, const wchar_t* key, wchar_t* out, DWORD chars) {
  GetPrivateProfileStringW(section, key, L"", out, chars, s.ini);
}

void SetVariable(const wchar_t* name, const wchar_t* value) {
  static wchar_t entry[32768];
  swprintf(entry, 32768, L"%ls=%ls", name, value);
  _wputenv(entry);
}

// The search path "%2;%2\%5;%1\Common" with its inserts, published in PATH.
void Bootstrap(Start& s) {
  int count = 0;
  if (wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count)) LocalFree(arguments);
  _wputenv(L"QT_QPA_PLATFORM_PLUGIN_PATH=");
  Exists(s.ini);
  wchar_t value[kLong];
  for (const wchar_t* key : {L"Path", L"PathPrefix", L"PathSuffix", L"%4", L"%5", L"%6", L"%7", L"%8"}) {
    ReadIni(s, L"Starter", key, value, kLong);
  }
  wchar_t current[kPath];
  GetCurrentDirectoryW(kPath, current);
  wchar_t parent[kPath];
  wcscpy(parent, s.folder);
  *wcsrchr(parent, L'\\') = L'\0';
  const DWORD_PTR inserts[] = {reinterpret_cast<DWORD_PTR>(parent), reinterpret_cast<DWORD_PTR>(s.folder),
                               reinterpret_cast<DWORD_PTR>(current)};
  FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY, L"%2;%2\\%%5;%1\\Common", 0, 0,
                 s.searchPath, kLong, reinterpret_cast<va_list*>(const_cast<DWORD_PTR*>(inserts)));
  static wchar_t path[32768];
  GetEnvironmentVariableW(L"PATH", nullptr, 0);
  GetEnvironmentVariableW(L"PATH", path, 32768);
  static wchar_t joined[32768];
  swprintf(joined, 32768, L"%ls;%ls", s.searchPath, path);
  SetVariable(L"PATH", joined);
  SetVariable(L"CS_WI_DIR_TREE", s.searchPath);
  HDC screen = GetDC(nullptr);
  GetDeviceCaps(screen, BITSPIXEL);
  ReleaseDC(nullptr, screen);
  SearchPathW(s.searchPath, L"oeminfo.dll", nullptr, kPath, s.oemLibrary, nullptr);
}

void DataFolders(Start& s) {
  wchar_t root[kPath];
  wchar_t path[kPath];
  SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, root);
  Join(path, root, L"\\");
  GetFileAttributesW(path);
  swprintf(path, kPath, L"%ls\\Bench Company", root);
  GetFileAttributesW(path);
  swprintf(s.userDataDir, kPath, L"%ls\\Bench Company\\%ls", root, s.productTitle);
  GetFileAttributesW(s.userDataDir);
  SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, root);
  Join(path, root, L"\\");
  GetFileAttributesW(path);
  swprintf(path, kPath, L"%ls\\Bench Company", root);
  GetFileAttributesW(path);
  swprintf(s.commonDataDir, kPath, L"%ls\\Bench Company\\%ls", root, s.productTitle);
  if (FLOOR_LEVEL >= 3) GetFileAttributesW(s.commonDataDir);
  SearchPathW(s.searchPath, L"velmar.dll", nullptr, kPath, s.mainDll, nullptr);
}

void RegistryState(const Start& s) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, s.productKey, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
    wchar_t value[kPath];
    DWORD bytes = sizeof(value);
    RegQueryValueExW(key, L"JustUpgraded", nullptr, nullptr, nullptr, nullptr);
    RegQueryValueExW(key, L"UserDataDir", nullptr, nullptr, reinterpret_cast<BYTE*>(value), &bytes);
    RegCloseKey(key);
  }
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, s.productKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
    wchar_t value[kPath];
    DWORD bytes = sizeof(value);
    RegQueryValueExW(key, L"InstallerBuild", nullptr, nullptr, reinterpret_cast<BYTE*>(value), &bytes);
    RegCloseKey(key);
  }
}

void Platform(Start& s) {
  wchar_t settings[kPath];
  Join(settings, s.userDataDir, L"\\Config\\cfg.ini");
  Exists(settings);
  wchar_t value[kPath];
  ReadIni(s, L"\\Configuration", L"nPlat", value, kPath);
  ReadIni(s, L"\\Configuration\\nPlat\\x64", L"Dir", value, kPath);
  ReadIni(s, L"\\Configuration\\nPlat\\x64", L"McDataDir", value, kPath);
  wchar_t platform[kPath];
  Join(platform, s.folder, L"\\x64");
  Exists(platform);
  SetVariable(L"CS_ADD_PATH", platform);
  swprintf(s.searchPath, kLong, L"%ls;%ls;%ls\\..\\Common", s.folder, platform, s.folder);
  SetVariable(L"CS_WI_DIR_TREE", s.searchPath);
  static wchar_t path[32768];
  GetEnvironmentVariableW(L"PATH", nullptr, 0);
  GetEnvironmentVariableW(L"PATH", path, 32768);
  SetVariable(L"PATH", path);
  static wchar_t section[8192];
  GetPrivateProfileSectionW(L"\\PreLoadedModules", section, 8192, s.ini);
  SearchPathW(s.searchPath, L"gfxcore.dll", nullptr, kPath, s.preload, nullptr);
}

#endif

#if FLOOR_LEVEL >= 3

// The parameter file's elements, set as the launcher sets them.
void WriteParameterFile(const Start& s, const wchar_t* file, const wchar_t* profile) {
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return;
  const CLSID domDocument = {0xF6D90F11, 0x9C73, 0x11D3, {0xB3, 0x2E, 0x00, 0xC0, 0x4F, 0x99, 0x0B, 0xB4}};
  const IID documentInterface = {0x2933BF81, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
  IXMLDOMDocument* document = nullptr;
  if (SUCCEEDED(CoCreateInstance(domDocument, nullptr, 0x17, documentInterface, reinterpret_cast<void**>(&document)))) {
    VARIANT path;
    VariantInit(&path);
    V_VT(&path) = VT_BSTR;
    V_BSTR(&path) = SysAllocString(file);
    VARIANT_BOOL loaded = VARIANT_FALSE;
    IXMLDOMElement* root = nullptr;
    if (document->load(path, &loaded) == S_OK && document->get_documentElement(&root) == S_OK) {
      wchar_t htmls[kPath], source[kPath], samples[kPath], testDrive[kPath], nnmsstcs[kPath];
      Join(htmls, profile, L"\\htmls");
      Join(source, s.commonDataDir, L"\\ss20\\ktss_files");
      Join(samples, s.userDataDir, L"\\Samples");
      Join(testDrive, s.userDataDir, L"\\TestDrive");
      Join(nnmsstcs, s.userDataDir, L"\\nnmsstcs");
      const wchar_t* const steps[][2] = {
          {L"MainAppParams/Name", s.productTitle},
          {L"MainAppParams/Version", s.versionText},
          {L"MainAppParams/AppNames/StartCaption", nullptr},
          {L"MainAppParams/AppNames/Caption", L"Welcome"},
          {L"MainAppParams/UserInfo/UserName", L"Bench User"},
          {L"MainAppParams/UserInfo/CompanyName", L"Bench Ltd"},
          {L"MainAppParams/DdeServer/AppName", s.productTitle},
          {L"MainAppParams/PagesPath/HTMLsPath", htmls},
          {L"MainAppParams/Dirs/KtSsFilesSource", source},
          {L"MainAppParams/Dirs/SamplesPath", samples},
          {L"MainAppParams/Dirs/TestDrivePath", testDrive},
          {L"MainAppParams/Dirs/NnmsstcsPath", nnmsstcs},
          {L"MainAppParams/Status/StartString", nullptr},
          {L"MainAppParams/Status/String", L"Ready"},
          {L"MainAppParams/Status/Value", L"1"},
          {L"MainAppParams/Commands/ShowTab", L""},
          {L"MainAppParams/Commands/ShowHtmlPage", L""},
          {L"MainAppParams/Commands/ShowHtmlElementById", L""},
      };
      for (const auto& step : steps) {
        BSTR query = SysAllocString(step[0]);
        IXMLDOMNode* node = nullptr;
        if (root->selectSingleNode(query, &node) == S_OK && node) {
          if (step[1]) {
            BSTR text = SysAllocString(step[1]);
            node->put_text(text);
            SysFreeString(text);
          } else {
            BSTR text = nullptr;
            node->get_text(&text);
            SysFreeString(text);
          }
          node->Release();
        }
        SysFreeString(query);
      }
      document->save(path);
    }
    if (root) root->Release();
    VariantClear(&path);
    document->Release();
  }
  CoUninitialize();
}

void StartScreen(Start& s) {
  wchar_t folder[kPath], profiles[kPath], profile[kPath], file[kPath], settings[kPath], stamp[kPath];
  Join(folder, s.userDataDir, L"\\ss20");
  Join(profiles, folder, L"\\profiles");
  Join(profile, profiles, L"\\$$Default$$");
  Join(file, profile, L"\\ini.xml");
  Join(settings, profile, L"\\ssini.xml");
  swprintf(stamp, kPath, L"%ls\\ss20\\ktss_files\\last.version", s.commonDataDir);
  if (!Exists(folder)) CreateDirectoryW(folder, nullptr);
  if (!Exists(profiles)) CreateDirectoryW(profiles, nullptr);
  Exists(stamp);
  if (!Exists(profile)) CreateDirectoryW(profile, nullptr);
  Exists(file);
  Exists(settings);
  WriteParameterFile(s, file, profile);

  static wchar_t path[32768];
  GetEnvironmentVariableW(L"PATH", nullptr, 0);
  GetEnvironmentVariableW(L"PATH", path, 32768);
  wchar_t program[kPath];
  if (!SearchPathW(s.folder, L"ktstartscreen.exe", nullptr, kPath, program, nullptr)) return;
  wchar_t commandLine[2 * kPath];
  swprintf(commandLine, 2 * kPath, L"ktstartscreen.exe \"%ls\"", file);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (CreateProcessW(program, commandLine, nullptr, nullptr, TRUE, NORMAL_PRIORITY_CLASS, nullptr, nullptr, &startup,
                     &process)) {
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    s.startScreenThread = process.dwThreadId;
  }
}

#endif

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, wchar_t*, int) {
  static Start s;
  LocateFiles(s);
#if FLOOR_LEVEL >= 2
  SetDllDirectoryW(L"");
  Bootstrap(s);
#endif
  LoadIdentity(s);
#if FLOOR_LEVEL >= 2
  DataFolders(s);
  RegistryState(s);
#endif
#if FLOOR_LEVEL >= 3
  StartScreen(s);
#endif
#if FLOOR_LEVEL >= 2
  Platform(s);
#endif
  int result = HandOff(s);
  if (s.oem) {
    reinterpret_cast<CallFn>(s.oem->table[6])(s.oem);
    reinterpret_cast<CallFn>(s.oem->table[1])(s.oem);
  }
  return result;
}
