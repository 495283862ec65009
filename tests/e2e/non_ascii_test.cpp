// Installations whose names leave ASCII: the install folder, the launcher,
// the company, the product, the platform, a preloaded module, the shipped
// data, the start-screen profile and the document passed on hold accents, CJK
// characters, blanks and characters outside the Basic Multilingual Plane
// (surrogate pairs). Each start is checked in everything the application and
// the stand-ins receive. This file is UTF-8; its wide literals are UTF-16.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "../unit/startscreen/start_screen_fixtures.h"
#include "installation.h"
#include "registry_values.h"

using namespace testing_support;
using startscreen_test::kComplete;
using startscreen_test::TextAt;

namespace {

static_assert(sizeof(L"𝔘") == 3 * sizeof(wchar_t), "a character outside the BMP is a surrogate pair");

const std::wstring kSystemPath = L"C:\\windows\\system32;C:\\windows";

struct Case {
  const char* name;
  const wchar_t* deliverable;
  const wchar_t* exeName;        // velmar derives its main DLL's name from it, orsina its INI file's
  const wchar_t* installFolder;  // the launcher's folder, inside a temporary folder
  const wchar_t* company;
  const wchar_t* product;
  const wchar_t* platform;  // platform name and the name of its folder
  bool platformBySwitch;    // chosen with -b and remembered in the user's settings; else the INI file's default
  const wchar_t* module;    // preloaded from the platform folder
  const wchar_t* data;      // CopyToAppData folder, shipping "<data>\<data>.txt" in a subfolder of its own name
  const wchar_t* profile;   // passed with -p
  const wchar_t* argument;  // passed on to the application
};

const Case kCases[] = {
    {"accents", L"velmar", L"velmar.exe", L"Programme Café", L"Müller & Söhne", L"Straße Éditeur", L"plateforme é",
     false, L"modulé ü.dll", L"Données ß", L"Profil Ärger", L"plan über ß.dwg"},
    {"CJK", L"orsina", L"设计师.exe", L"设计 例", L"例会社", L"设计工具", L"平台", true, L"预载 例.dll", L"数据",
     L"例 配置", L"图纸 设计.dwg"},
    {"outside the BMP", L"velmar", L"𝔘 launcher.exe", L"𝔘nicode 𝔘", L"𝔘 Corp", L"𝔘 Studio 𝔘", L"𝔘64", true,
     L"𝔘 mod.dll", L"𝔘 data", L"𝔘 profile", L"𝔘 plan.dwg"},
    {"all mixed", L"orsina", L"Ünï 例 𝔘.exe", L"Ünïcödé 设计 𝔘", L"Ça 例 𝔘 Ltd", L"Façade 设计 𝔘", L"x64 é例𝔘",
     false, L"Präload 例 𝔘.dll", L"Vorlagen 数据 𝔘", L"ß 例 𝔘", L"Ärger 例 𝔘.dwg"},
};

std::wstring Parent(const std::wstring& folder) { return folder.substr(0, folder.rfind(L'\\')); }

// The arguments as a user types them: each one quoted.
std::wstring Typed(const std::vector<std::wstring>& arguments) {
  std::wstring line;
  for (const auto& argument : arguments) line += (line.empty() ? L"\"" : L" \"") + argument + L"\"";
  return line;
}

// The command line the application receives for these arguments.
std::wstring HandedOn(const std::vector<std::wstring>& arguments, const std::wstring& ini) {
  std::wstring line;
  for (const auto& argument : arguments) line += L"\"" + argument + L"\" ";
  return L"[" + line + L" /_CSIniFileName_:\"" + ini + L"\"]";
}

std::wstring IniValue(const std::wstring& file, const wchar_t* section, const wchar_t* key) {
  wchar_t text[1024] = {};
  GetPrivateProfileStringW(section, key, L"<absent>", text, 1024, file.c_str());
  return text;
}

// The start screen's shipped files under the common data folder of the
// installation's company and product title; removed afterwards.
class ShippedStartScreen {
 public:
  explicit ShippedStartScreen(const Installation& app) {
    wchar_t commonAppData[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, 0, commonAppData);
    companyFolder_ = std::wstring(commonAppData) + L"\\" + app.company();
    source_ = companyFolder_ + L"\\" + app.productTitle() + L"\\ss20\\ktss_files";
    WriteTextFile(source_ + L"\\ini.xml", kComplete);
    WriteTextFile(source_ + L"\\ssini.xml", "<settings/>");
  }
  ~ShippedStartScreen() { RemoveTree(companyFolder_); }
  const std::wstring& source() const { return source_; }

 private:
  std::wstring companyFolder_;
  std::wstring source_;
};

// The log once the start screen whose thread the main DLL was given has ended.
Report LogAfterStartScreen(const Installation& app) {
  std::wstring id = app.Log().Get("main.thread_id");
  if (HANDLE thread = OpenThread(SYNCHRONIZE, FALSE, wcstoul(id.c_str(), nullptr, 10))) {
    WaitForSingleObject(thread, 30000);
    CloseHandle(thread);
  }
  return app.Log();
}

TEST(NonAscii, EveryComponentReceivesTheNamesUnchanged) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Installation app(c.deliverable, c.exeName, c.installFolder);
    ASSERT_EQ(app.folder(), Parent(app.folder()) + L"\\" + c.installFolder);
    const bool velmar = std::wstring(c.deliverable) == L"velmar";
    const std::wstring exeStem = std::wstring(c.exeName).substr(0, std::wstring(c.exeName).rfind(L'.'));
    const std::wstring mainDll = velmar ? exeStem + L".dll" : L"orsina_app.dll";
    const std::wstring ini = velmar ? L"velmar.ini" : exeStem + L".ini";
    if (velmar) {
      app.RemoveFile(L"velmar.dll");
      app.AddFile(L"standin_main.dll", mainDll);
    }
    app.SetCompany(c.company);
    app.SetProduct(c.product);
    const std::wstring platform = c.platform;
    const std::wstring module = c.module;
    const std::wstring data = c.data;
    MakeFolders(app / platform);
    app.AddFile(L"standin_preload.dll", platform + L"\\" + module);
    app.AddFile(L"standin_startscreen.exe", L"ktstartscreen.exe");
    const std::wstring shippedFile = data + L"\\" + data + L".txt";
    WriteTextFile(app / (data + L"\\" + shippedFile), "shipped");
    app.WriteIni(L"[\\Configuration]\r\nnPlat=s" + (c.platformBySwitch ? L"x64" : platform) +
                     L"\r\n[\\Configuration\\nPlat\\x64]\r\nDir=sx64\r\n[\\Configuration\\nPlat\\" + platform +
                     L"]\r\nDir=s" + platform + L"\r\n[\\PreLoadedModules]\r\n" + module +
                     L"\r\n[\\UserData\\CopyToAppData]\r\n" + data + L"\r\n",
                 ini);
    app.SetStandin(L"main", L"CheckLoaded", module);
    ShippedStartScreen shipped(app);
    const std::wstring userData = app.userDataDir();
    // The user's settings as an application that writes UTF-16 keeps them
    // (only then can a name outside the code page be remembered).
    const std::wstring settings = userData + L"\\Config\\cfg.ini";
    if (c.platformBySwitch) WriteUtf16File(settings, L"");
    std::vector<std::wstring> arguments = {L"-p", c.profile, c.argument};
    if (c.platformBySwitch) arguments.insert(arguments.begin(), {L"-b", platform});

    RunOptions options;
    options.environment[L"PATH"] = kSystemPath;
    RunResult run = app.Run(Typed(arguments), options);
    ASSERT_FALSE(run.timedOut);
    EXPECT_FALSE(run.boxShown) << Narrow(run.boxText);
    EXPECT_EQ(run.exitCode, 0u);
    Report log = LogAfterStartScreen(app);

    // The application: its command line, the launcher's answers, its environment.
    EXPECT_EQ(log.Get("main.cmdline"), HandedOn(arguments, app / ini));
    EXPECT_EQ(log.Get("main.export.name"), app / mainDll);
    EXPECT_EQ(log.Get("main.export.name_by_ordinal"), app / mainDll);
    // The built-in templates: velmar "%2;%2\%5;%1\Common", orsina "%2\%5;%2;%1\Shared".
    const std::wstring parent = Parent(app.folder());
    const std::wstring tree = velmar ? app.folder() + L";" + (app / platform) + L";" + parent + L"\\Common"
                                     : (app / platform) + L";" + app.folder() + L";" + parent + L"\\Shared";
    EXPECT_EQ(log.Get("main.env.CS_WI_DIR_TREE"), tree);
    EXPECT_EQ(log.Get("main.env.PATH"), tree + L";" + kSystemPath);
    EXPECT_EQ(log.Get("main.env.CS_ADD_PATH"), app / platform);
    if (c.platformBySwitch) {
      EXPECT_EQ(IniValue(settings, L"\\Configuration", L"nPlat"), L"s" + platform);
    }

    // The preloaded module, from the platform folder, before the main DLL.
    EXPECT_EQ(log.All("preload.attach"), std::vector<std::wstring>{module});
    EXPECT_LT(log.IndexOf("preload.attach"), log.IndexOf("main.attach.instance"));
    EXPECT_EQ(log.Get("main.loaded." + Narrow(module)), L"yes");

    // The user data folder with the mirrored file, recorded under the product key.
    EXPECT_EQ(ReadTextFile(userData + L"\\" + shippedFile), "shipped");
    EXPECT_EQ(UserValue(app.productKey(), L"UserDataDir"), userData);

    // The start screen: its profile folder, its parameter file, its one argument.
    const std::wstring parameterFile = userData + L"\\ss20\\profiles\\" + c.profile + L"\\ini.xml";
    EXPECT_EQ(log.Get("ss.cmdline"), L"[ktstartscreen.exe \"" + parameterFile + L"\"]");
    EXPECT_EQ(log.Get("ss.argc"), L"2");
    EXPECT_EQ(log.Get("ss.arg1"), parameterFile);
    EXPECT_EQ(log.Get("ss.program"), app / L"ktstartscreen.exe");
    EXPECT_EQ(log.Get("ss.thread_id"), log.Get("main.thread_id"));
    const std::pair<const wchar_t*, std::wstring> expected[] = {
        {L"MainAppParams/Name", app.productTitle()},
        {L"MainAppParams/DdeServer/AppName", app.productTitle()},
        {L"MainAppParams/Dirs/SamplesPath", userData + L"\\Samples"},
        {L"MainAppParams/Dirs/KtSsFilesSource", shipped.source()},
    };
    for (const auto& [path, text] : expected) EXPECT_EQ(TextAt(parameterFile, path), text) << Narrow(path);

    // The next start, without -b: the recorded folder is found equal, so
    // nothing is mirrored again, and the platform is the same.
    ASSERT_TRUE(DeleteFileW((userData + L"\\" + shippedFile).c_str()));
    ASSERT_TRUE(DeleteFileW((app / L"standin.log").c_str()));
    const std::vector<std::wstring> again = {L"-p", c.profile, c.argument};
    run = app.Run(Typed(again), options);
    ASSERT_FALSE(run.timedOut);
    EXPECT_FALSE(run.boxShown) << Narrow(run.boxText);
    EXPECT_EQ(run.exitCode, 0u);
    log = LogAfterStartScreen(app);
    EXPECT_EQ(log.Get("main.cmdline"), HandedOn(again, app / ini));
    EXPECT_EQ(log.Get("main.env.CS_ADD_PATH"), app / platform);
    EXPECT_FALSE(FileExists(userData + L"\\" + shippedFile));
    EXPECT_EQ(log.Get("ss.arg1"), parameterFile);
  }
}

}  // namespace
