/*
 * Runs ShowUpgradePrompt against a real registry key and real files, with the task dialog replaced
 * by a function that records what it was given and returns a preset answer. A test sets g_answer,
 * calls Prompt(), then looks at g_seen, the stored UserDataDir and the Config folder. The two
 * globals link the replaced dialog to the tests, so the fixture resets them before a test starts.
 * The derived fixture also loads a csicore.dll into the process, steers it through an ini file and
 * reads its calls back from a log.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "installation.h"
#include "platform/task_dialog.h"
#include "prompt_texts.h"
#include "temp_folder.h"
#include "trace_capture.h"
#include "userdata/upgrade_prompt.h"

using testing_support::FileExists;
using testing_support::FolderExists;
using testing_support::MakeFolders;
using testing_support::ReadTextFile;
using testing_support::TempFolder;
using testing_support::WriteTextFile;
using testing_support::Dump;
using testing_support::HasLine;
using testing_support::TraceCapture;

namespace {

const std::wstring& kInstruction = testing_support::kPromptInstruction;
const std::wstring& kContent = testing_support::kPromptContent;
const std::wstring& kKeepLink = testing_support::kPromptKeepLink;
// Kept unformatted because the tests need it both ways: raw, as the text handed to the translator,
// and with the folder filled in, as the button text.
const std::wstring kResetFormat =
    L"Reset custom settings to the default state:\n- backup copy of all custom settings will be saved in "
    L"%s\\Config folder in the file with .BAK extension;\n- backup copy of Tool Palettes will be saved in "
    L"%s\\ToolPalette folder.";

std::wstring Formatted(const std::wstring& format, const std::wstring& folder) {
  std::wstring result;
  size_t inserts = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    // A third %s fails the count and is copied as it stands, and so is a lone % at the end of the
    // text.
    if (format[i] == L'%' && i + 1 < format.size() && format[i + 1] == L's' && inserts < 2) {
      result += folder;
      ++inserts;
      ++i;
    } else if (format[i] == L'%' && i + 1 < format.size() && format[i + 1] == L'%') {
      result += L'%';
      ++i;
    } else {
      result += format[i];
    }
  }
  return result;
}

// What the dialog was given, copied while the call lasts.
struct SeenDialog {
  // The pointers in this copy may dangle once the call has returned. Compare them with null or as
  // numbers only, and read the texts from the strings below.
  TASKDIALOGCONFIG config{};
  std::wstring title, instruction, content;
  std::vector<int> buttonIds;
  std::vector<std::wstring> buttonTexts;
};

// The default is a dialog that succeeds with button 6, the keep answer.
struct DialogAnswer {
  HRESULT result = S_OK;
  int button = 6;
};

// Global because the replacement dialog is a plain function and gets no pointer to the running
// test.
std::vector<SeenDialog> g_seen;
DialogAnswer g_answer;

// Building a std::wstring from a null pointer is undefined, so a missing text gets a visible
// marker that a comparison can report.
std::wstring Text(const wchar_t* text) { return text ? text : L"<null>"; }

// Hands back the button even when the result is a failure. That lets a test pair E_FAIL with
// button 7 and prove that the result is looked at before the button.
HRESULT AnswerDialog(const TASKDIALOGCONFIG& config, int* chosenButton) {
  SeenDialog seen;
  seen.config = config;
  seen.title = Text(config.pszWindowTitle);
  seen.instruction = Text(config.pszMainInstruction);
  seen.content = Text(config.pszContent);
  for (UINT i = 0; i < config.cButtons; ++i) {
    seen.buttonIds.push_back(config.pButtons[i].nButtonID);
    seen.buttonTexts.push_back(Text(config.pButtons[i].pszButtonText));
  }
  g_seen.push_back(seen);
  *chosenButton = g_answer.button;
  return g_answer.result;
}

// A product key of its own under HKEY_CURRENT_USER, a user data folder with
// a Config folder holding cfg.ini and two settings files, the dialog answered
// by the test.
class UpgradePrompt : public ::testing::Test {
 protected:
  UpgradePrompt() {
    static int counter = 0;
    // The process id keeps test programs running side by side apart, and the counter does the same
    // for tests within one process.
    keyPath_ = L"Software\\StarterTests\\prompt_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
               std::to_wstring(counter++);
    RegCreateKeyExW(HKEY_CURRENT_USER, keyPath_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr);
    WriteTextFile(Config(L"cfg.ini"), "[x]\r\n");
    WriteTextFile(Config(L"a.cfg"), "alpha");
    WriteTextFile(Config(L"b.cfg"), "beta");
    g_seen.clear();
    g_answer = {};
    platform::SetTaskDialogForTesting(AnswerDialog);
  }
  // The real dialog comes back first, then the handle is closed before its key is deleted. The
  // shared StarterTests parent key stays.
  ~UpgradePrompt() override {
    platform::SetTaskDialogForTesting(nullptr);
    RegCloseKey(key_);
    RegDeleteTreeW(HKEY_CURRENT_USER, keyPath_.c_str());
    RegDeleteKeyW(HKEY_CURRENT_USER, keyPath_.c_str());
  }

  std::wstring Config(const std::wstring& relative) const { return userData_ / (L"Config\\" + relative); }
  // Whether the step is done (false: the question is still open).
  bool Prompt(const std::wstring& userDataDir) {
    // The title and the drawing path are fixed here, and tests look for them again: the title in
    // the dialog, the path in the library's init call.
    return ShowUpgradePrompt(key_, userDataDir.c_str(), L"Widget 23.1", L"C:\\App\\main.wld",
                             GetModuleHandleW(nullptr));
  }
  bool Prompt() { return Prompt(userData_.path()); }

  // The stored UserDataDir, "<absent>" when there is none; its type must be REG_SZ.
  std::wstring StoredUserDataDir() const {
    // Room for 299 characters and the terminator; the longest folder stored by these tests has
    // 200. A value that does not fit makes the query fail and would also read as "<absent>".
    wchar_t value[300] = {};
    DWORD type = 0;
    DWORD bytes = sizeof(value);
    if (RegQueryValueExW(key_, L"UserDataDir", nullptr, &type, reinterpret_cast<BYTE*>(value), &bytes) != 0) {
      return L"<absent>";
    }
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    // The stored size must count the terminator: a folder of 4 characters takes 10 bytes.
    EXPECT_EQ(bytes, (wcslen(value) + 1) * sizeof(wchar_t));
    return value;
  }
  bool BackedUp() const { return FolderExists(Config(L"BackUpCfg01")); }
  bool SettingsInPlace() const { return FileExists(Config(L"a.cfg")) && FileExists(Config(L"b.cfg")); }

  TempFolder userData_{L"udd"};
  std::wstring keyPath_;
  HKEY key_ = nullptr;
};

TEST_F(UpgradePrompt, AsksWithExactlyTheConfiguredDialog) {
  Prompt();
  ASSERT_EQ(g_seen.size(), 1u);
  const SeenDialog& seen = g_seen[0];
  const TASKDIALOGCONFIG& c = seen.config;
  // The size of the packed structure in a 64-bit build; a 32-bit build has smaller pointers and
  // would give another number.
  EXPECT_EQ(c.cbSize, 160u);
  EXPECT_EQ(c.hwndParent, nullptr);
  EXPECT_EQ(c.hInstance, GetModuleHandleW(nullptr));
  // TDF_SIZE_TO_CONTENT (0x1000000) together with TDF_USE_COMMAND_LINKS (0x10). As command links,
  // the buttons show the text after the first line break as a smaller note.
  EXPECT_EQ(c.dwFlags, 0x1000010);
  EXPECT_EQ(c.dwCommonButtons, 0);
  EXPECT_EQ(seen.title, L"Widget 23.1");
  // A resource number carried in a pointer, here TD_WARNING_ICON, so it is compared as a number
  // and must not be read as text.
  EXPECT_EQ(reinterpret_cast<ULONG_PTR>(c.pszMainIcon), 0xFFFFu);
  EXPECT_EQ(seen.instruction, kInstruction);
  EXPECT_EQ(seen.content, kContent);
  EXPECT_EQ(seen.buttonIds, (std::vector<int>{6, 7}));
  EXPECT_EQ(seen.buttonTexts, (std::vector<std::wstring>{kKeepLink, Formatted(kResetFormat, userData_.path())}));
  EXPECT_EQ(c.nDefaultButton, 6);
  EXPECT_EQ(c.cRadioButtons, 0u);
  EXPECT_EQ(c.pRadioButtons, nullptr);
  EXPECT_EQ(c.nDefaultRadioButton, 0);
  EXPECT_EQ(c.pszVerificationText, nullptr);
  EXPECT_EQ(c.pszExpandedInformation, nullptr);
  EXPECT_EQ(c.pszExpandedControlText, nullptr);
  EXPECT_EQ(c.pszCollapsedControlText, nullptr);
  EXPECT_EQ(c.pszFooter, nullptr);
  EXPECT_EQ(c.hFooterIcon, nullptr);
  EXPECT_EQ(c.pfCallback, nullptr);
  EXPECT_EQ(c.lpCallbackData, 0);
  EXPECT_EQ(c.cxWidth, 0u);
}

// The cases share one fixture, so the loop must undo what a case left behind before the next one
// runs.
TEST_F(UpgradePrompt, ActsOnTheAnswer) {
  struct Case {
    const char* name;
    DialogAnswer answer;
    bool stored;    // UserDataDir written
    bool backedUp;  // settings moved into BackUpCfg01
    bool answered;  // false: the question is still open, to be asked at the next start
  } cases[] = {
      {"keep", {S_OK, 6}, true, false, true},
      {"reset", {S_OK, 7}, false, true, true},
      {"any other button counts as keep", {S_OK, 2}, true, false, true},
      {"failed dialog, reset chosen", {E_FAIL, 7}, false, false, false},
      {"failed dialog, keep chosen", {E_OUTOFMEMORY, 6}, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RegDeleteValueW(key_, L"UserDataDir");
    // Removes the folder only when it is empty, which holds because the reset case moves both
    // files back out. On the first pass there is nothing to remove, and the failure does no harm.
    RemoveDirectoryW(Config(L"BackUpCfg01").c_str());
    g_answer = c.answer;
    EXPECT_EQ(Prompt(), c.answered);
    EXPECT_EQ(StoredUserDataDir(), c.stored ? userData_.path() : L"<absent>");
    EXPECT_EQ(BackedUp(), c.backedUp);
    if (c.backedUp) {
      EXPECT_EQ(ReadTextFile(Config(L"BackUpCfg01\\a.cfg")), "alpha");
      EXPECT_EQ(ReadTextFile(Config(L"BackUpCfg01\\b.cfg")), "beta");
      EXPECT_FALSE(FileExists(Config(L"a.cfg")));
      EXPECT_FALSE(FileExists(Config(L"b.cfg")));
      // cfg.ini stays behind after a reset. The later cases rely on it, as without it no question
      // would be asked.
      EXPECT_TRUE(FileExists(Config(L"cfg.ini")));
      // Put the settings back for the next case.
      MoveFileW(Config(L"BackUpCfg01\\a.cfg").c_str(), Config(L"a.cfg").c_str());
      MoveFileW(Config(L"BackUpCfg01\\b.cfg").c_str(), Config(L"b.cfg").c_str());
    } else {
      EXPECT_TRUE(SettingsInPlace());
    }
  }
}

// The keep case leaves UserDataDir in the registry and the next cases still expect the question,
// so a stored value does not suppress it.
TEST_F(UpgradePrompt, TraceNamesTheSettingsFileTheLibraryAndTheAnswer) {
  const std::wstring backup = Config(L"BackUpCfg01");
  struct Case {
    const char* name;
    DialogAnswer answer;
    std::vector<std::wstring> lines;
  } cases[] = {  // reset last: it moves the settings away
      {"keep", {S_OK, 6}, {L"upgrade prompt answered keep (button 6): UserDataDir written"}},
      {"failed", {E_FAIL, 7},
       {L"upgrade prompt failed (result 0x80004005): no backup, nothing written; the question stays open"}},
      {"reset", {S_OK, 7},
       {L"upgrade prompt answered reset (button 7): the settings files are backed up",
        L"backup folder " + backup + L" made",
        L"settings file " + Config(L"a.cfg") + L" moved to " + backup + L"\\a.cfg",
        L"settings file " + Config(L"b.cfg") + L" moved to " + backup + L"\\b.cfg"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    g_answer = c.answer;
    // Made anew for each case and before the prompt, so the lines of one case cannot satisfy
    // another.
    TraceCapture trace;
    Prompt();
    auto lines = trace.Lines();
    std::vector<std::wstring> expected = c.lines;
    // These two lines are expected whatever the answer. Whole lines are compared, but their order
    // is not.
    expected.push_back(L"settings file " + Config(L"cfg.ini") + L": found: the upgrade prompt is due");
    expected.push_back(L"translation library csicore.dll: not loaded: the texts of the string table are shown");
    for (const std::wstring& line : expected) {
      EXPECT_TRUE(HasLine(lines, line)) << testing_support::Narrow(line) << "\n" << Dump(lines);
    }
  }
}

TEST_F(UpgradePrompt, NeedsTheSettingsFileAsAFile) {
  DeleteFileW(Config(L"cfg.ini").c_str());
  // If the dialog were reached after all, this failure would turn the result of Prompt() to false.
  g_answer = {E_FAIL, 7};  // never asked, so it cannot fail
  // No question is due: the step is done.
  EXPECT_TRUE(Prompt());  // no cfg.ini at all
  MakeFolders(Config(L"cfg.ini"));
  EXPECT_TRUE(Prompt());  // a folder of that name
  TempFolder other(L"udd");
  EXPECT_TRUE(Prompt(other.path()));  // no Config folder
  // Checked once for the three calls above, since nothing clears the list between them.
  EXPECT_TRUE(g_seen.empty());
  EXPECT_TRUE(SettingsInPlace());
  EXPECT_FALSE(BackedUp());
  EXPECT_EQ(StoredUserDataDir(), L"<absent>");
}

TEST_F(UpgradePrompt, WithoutAUserDataFolderLooksForNothingAtTheDriveRoot) {
  // Built from an empty folder, the settings file would be "\Config\cfg.ini"
  // at the root of the current drive: the test bench's own C: drive here.
  wchar_t previous[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, previous);
  // A path that starts with a backslash is resolved on the current drive, so the process moves to
  // the drive of the user data folder, where the bait is laid.
  ASSERT_TRUE(SetCurrentDirectoryW(userData_.path().c_str()));
  // The first two characters are the drive, so a folder on C: gives "C:\Config".
  const std::wstring root = userData_.path().substr(0, 2) + L"\\Config";
  ASSERT_FALSE(FolderExists(root)) << "the drive root of the test bench must not hold a Config folder";
  WriteTextFile(root + L"\\cfg.ini", "[x]\r\n");
  WriteTextFile(root + L"\\a.cfg", "alpha");
  // Reset is the answer that moves files, so a wrongly shown prompt would leave a mark on a.cfg.
  g_answer = {S_OK, 7};
  Prompt(L"");
  // Noted before the cleanup, because the folder is gone by the time the expectations run.
  bool rootSettingsKept = FileExists(root + L"\\a.cfg") && !FolderExists(root + L"\\BackUpCfg01");
  testing_support::RemoveTree(root);
  // Windows does not delete a folder that is a process's current directory, so this must come
  // before the fixture's folder goes.
  SetCurrentDirectoryW(previous);
  EXPECT_TRUE(g_seen.empty());
  EXPECT_TRUE(rootSettingsKept);
  EXPECT_EQ(StoredUserDataDir(), L"<absent>");
}

TEST_F(UpgradePrompt, CutsTheResetTextAt519Characters) {
  // Fills the path up to exactly 200 characters, one of them the separator: a base of 50 gets 149
  // letters. With "\Config\cfg.ini" that makes 215, still below MAX_PATH.
  std::wstring longFolder = userData_ / std::wstring(200 - userData_.path().size() - 1, L'u');
  ASSERT_EQ(longFolder.size(), 200u);
  WriteTextFile(longFolder + L"\\Config\\cfg.ini", "[x]\r\n");
  Prompt(longFolder);
  ASSERT_EQ(g_seen.size(), 1u);
  std::wstring full = Formatted(kResetFormat, longFolder);
  // Guards the test itself: the two inserts bring 400 characters, and the wording around them must
  // carry the text past the limit.
  ASSERT_GT(full.size(), 519u);
  EXPECT_EQ(g_seen[0].buttonTexts[1], full.substr(0, 519));
  // The cut applies to the button text alone; the folder is stored in full.
  EXPECT_EQ(StoredUserDataDir(), longFolder);
}

// The translation library as something else loaded it into the process.
class TranslatedPrompt : public UpgradePrompt {
 protected:
  // Copies the chosen variant under the name csicore.dll and loads it by its full path. The lookup
  // by bare name then has to find this very module, which would fail if another csicore.dll had
  // been loaded earlier.
  void LoadTranslator(const wchar_t* variant) {
    testing_support::CopyFileTo(testing_support::BinFolder() + L"\\" + variant, library_ / L"csicore.dll");
    module_ = LoadLibraryW((library_ / L"csicore.dll").c_str());
    ASSERT_NE(module_, nullptr);
    ASSERT_EQ(GetModuleHandleW(L"csicore.dll"), module_);
  }
  // Writes a setting next to the library. Prefix is put before the translations, while Call1 to
  // Call4 replace the result of the call with that number.
  void Set(const std::wstring& key, const std::wstring& value) {
    WritePrivateProfileStringW(L"csicore", key.c_str(), value.c_str(), (library_ / L"standin.ini").c_str());
  }
  testing_support::Report Log() const { return testing_support::Report::Read(library_ / L"standin.log"); }
  // Runs before library_ is destroyed, which matters because the file of a loaded library cannot
  // be deleted.
  ~TranslatedPrompt() override {
    if (module_) FreeLibrary(module_);
  }

  TempFolder library_{L"lib"};
  HMODULE module_ = nullptr;
};

// Matches the log, where a line break is written as a backslash and an n. Stepping on by two
// passes the inserted pair.
std::wstring Escaped(std::wstring text) {
  for (size_t at = 0; (at = text.find(L'\n', at)) != std::wstring::npos; at += 2) text.replace(at, 1, L"\\n");
  return text;
}

TEST_F(TranslatedPrompt, ShowsTheTranslationsAskedForInTheirOrder) {
  LoadTranslator(L"standin_csicore.dll");
  Set(L"Prefix", L"[fr]");
  Prompt();
  auto log = Log();
  EXPECT_EQ(log.All("csicore.init"), (std::vector<std::wstring>{L"C:\\App\\main.wld"}));
  // The reset text arrives with its %s still in place, so translation comes before the folders are
  // filled in. The call numbers in the next tests follow this order: 1 reset, 2 keep, 3
  // instruction, 4 content.
  EXPECT_EQ(log.All("csicore.translate"), (std::vector<std::wstring>{Escaped(kResetFormat), Escaped(kKeepLink),
                                                                     kInstruction, kContent}));
  EXPECT_LT(log.IndexOf("csicore.init"), log.IndexOf("csicore.translate"));
  ASSERT_EQ(g_seen.size(), 1u);
  EXPECT_EQ(g_seen[0].title, L"Widget 23.1");
  EXPECT_EQ(g_seen[0].instruction, L"[fr]" + kInstruction);
  EXPECT_EQ(g_seen[0].content, L"[fr]" + kContent);
  EXPECT_EQ(g_seen[0].buttonTexts, (std::vector<std::wstring>{L"[fr]" + kKeepLink,
                                                              Formatted(L"[fr]" + kResetFormat, userData_.path())}));
}

// Mixes null and real translations to show that the fallback is decided text by text, not for the
// dialog as a whole.
TEST_F(TranslatedPrompt, ANullTranslationShowsTheSourceText) {
  LoadTranslator(L"standin_csicore.dll");
  Set(L"Call1", L"<null>");  // reset
  Set(L"Call2", L"Garder:\\n- tout");
  Set(L"Call3", L"<null>");  // instruction
  Set(L"Call4", L"Contenu");
  Prompt();
  ASSERT_EQ(g_seen.size(), 1u);
  EXPECT_EQ(g_seen[0].instruction, kInstruction);
  EXPECT_EQ(g_seen[0].content, L"Contenu");
  EXPECT_EQ(g_seen[0].buttonTexts,
            (std::vector<std::wstring>{L"Garder:\n- tout", Formatted(kResetFormat, userData_.path())}));
}

// A translation serves as a format string with two folder arguments. Up to two %s and any %% are
// accepted; a third %s, another conversion or a lone % would ask for something that is not there,
// so the source text is shown instead.
TEST_F(TranslatedPrompt, ATranslatedResetTextOnlyTakesTheTwoFolderInserts) {
  struct Case {
    const wchar_t* translation;
    bool used;
  } cases[] = {
      {L"Reinitialiser %s\\Config (100%%), %s\\ToolPalette", true},
      {L"Only one: %s", true},
      {L"No folder at all", true},
      {L"Three: %s %s %s", false},
      {L"A number: %d %s", false},
      {L"Wide: %ls %s", false},
      {L"Dangling %", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing_support::Narrow(c.translation));
    // Unloading also has to come before the copy in LoadTranslator, which could not overwrite the
    // file of a loaded library.
    if (module_) FreeLibrary(module_);  // a fresh library counts its calls from 1 again
    DeleteFileW((library_ / L"standin.ini").c_str());
    g_seen.clear();
    LoadTranslator(L"standin_csicore.dll");
    Set(L"Call1", c.translation);
    Prompt();
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].buttonTexts[1], Formatted(c.used ? c.translation : kResetFormat, userData_.path()));
  }
}

// The Prefix is set although nothing should use it: if a text were translated after all, "[fr]"
// would show up in it.
TEST_F(TranslatedPrompt, WithoutSuppTranslateInitialisesOnceAndShowsTheStringTable) {
  LoadTranslator(L"standin_csicore_no_translate.dll");
  Set(L"Prefix", L"[fr]");
  Prompt();
  auto log = Log();
  EXPECT_EQ(log.All("csicore.init"), (std::vector<std::wstring>{L"C:\\App\\main.wld"}));
  EXPECT_FALSE(log.Has("csicore.translate"));
  ASSERT_EQ(g_seen.size(), 1u);
  EXPECT_EQ(g_seen[0].instruction, kInstruction);
  EXPECT_EQ(g_seen[0].content, kContent);
  EXPECT_EQ(g_seen[0].buttonTexts,
            (std::vector<std::wstring>{kKeepLink, Formatted(kResetFormat, userData_.path())}));
}

TEST_F(TranslatedPrompt, WithoutASettingsFileTheLibraryIsLeftAlone) {
  LoadTranslator(L"standin_csicore.dll");
  // The library is loaded and ready, so the missing file is the one reason left for the empty log:
  // not even init may be called when no question is due.
  DeleteFileW(Config(L"cfg.ini").c_str());
  Prompt();
  EXPECT_TRUE(g_seen.empty());
  EXPECT_TRUE(Log().lines().empty());
}

}  // namespace
