#include "userdata/upgrade_prompt.h"

#include "common/fatal_error.h"
#include "common/limits.h"
#include "common/trace.h"
#include "platform/files.h"
#include "platform/modules.h"
#include "platform/registry.h"
#include "platform/task_dialog.h"
#include "platform/text.h"
#include "platform/ui.h"
#include "userdata/backup_files.h"

namespace {

static_assert(sizeof(TASKDIALOGCONFIG) == 160, "the dialog's configuration has the system's 64-bit layout");

constexpr int kKeepButton = IDYES;   // 6
constexpr int kResetButton = IDNO;   // 7

using SuppInitFn = int (*)(const wchar_t* translationFilePath);
using SuppTranslateFn = const wchar_t* (*)(const wchar_t* source);

struct PromptTexts {
  wchar_t keepLink[kLongPathChars] = {};
  wchar_t resetFormat[kLongPathChars] = {};
  wchar_t instruction[kPathChars] = {};
  wchar_t content[kPathChars] = {};
  wchar_t resetLink[kLongPathChars] = {};
};

// "<userDataDir>\Config" when it holds a settings file "cfg.ini" (a folder of
// that name is none).
bool FindConfigFolder(const wchar_t* userDataDir, text::Span configFolder) {
  text::Clear(configFolder);
  wchar_t settingsFile[kPathChars] = {};
  if (text::Format(configFolder, L"%s\\Config", userDataDir) < 0 ||
      text::Format(settingsFile, L"%s\\cfg.ini", configFolder.data) < 0) {
    trace::Line(L"settings file %s\\Config\\cfg.ini: does not fit 259 characters: no upgrade prompt", userDataDir);
    return false;
  }
  platform::FoundEntry entry = platform::FindEntry(settingsFile);
  trace::Line(L"settings file %s: %s", settingsFile,
              !entry.found      ? L"not found: no upgrade prompt"
              : entry.isFolder  ? L"a folder of that name: no upgrade prompt"
                                : L"found: the upgrade prompt is due");
  return entry.found && !entry.isFolder;
}

void LoadPromptTexts(HINSTANCE instance, PromptTexts& texts) {
  platform::LoadResourceString(instance, kStringKeepLink, texts.keepLink);
  platform::LoadResourceString(instance, kStringResetLink, texts.resetFormat);
  platform::LoadResourceString(instance, kStringKeepInstruction, texts.instruction);
  platform::LoadResourceString(instance, kStringKeepContent, texts.content);
}

// The translation library's translator, when something else has loaded the
// library already; it is initialised with the translation file on the way.
SuppTranslateFn FindTranslator(const wchar_t* translationFilePath) {
  HMODULE library = platform::FindLoadedModule(L"csicore.dll");
  if (!library) {
    trace::Line(L"translation library csicore.dll: not loaded: the texts of the string table are shown");
    return nullptr;
  }
  auto init = reinterpret_cast<SuppInitFn>(platform::FindExport(library, "?Supp_Init@@YAHPEB_W@Z"));
  if (!init) {
    trace::Line(L"translation library csicore.dll: loaded, without Supp_Init: not used");
    return nullptr;
  }
  int initResult = init(translationFilePath);
  auto translate =
      reinterpret_cast<SuppTranslateFn>(platform::FindExport(library, "?Supp_Translate@@YAPEB_WPEB_W@Z"));
  trace::Line(L"translation library csicore.dll: Supp_Init(%s) returned %d; %s", translationFilePath, initResult,
              translate ? L"Supp_Translate translates the texts"
                        : L"no Supp_Translate: the texts of the string table are shown");
  return translate;
}

const wchar_t* Translated(SuppTranslateFn translate, const wchar_t* source) {
  const wchar_t* translation = translate ? translate(source) : nullptr;
  return translation ? translation : source;
}

// The reset text is formatted with the user data folder twice: a translated
// format may hold "%s" at most twice and no other conversion than "%%".
bool TakesTwoFolderInserts(const wchar_t* format) {
  int inserts = 0;
  for (const wchar_t* c = format; *c; ++c) {
    if (*c != L'%') continue;
    ++c;
    if (*c == L's') ++inserts;
    else if (*c != L'%') return false;
  }
  return inserts <= 2;
}

const wchar_t* ResetFormat(SuppTranslateFn translate, const wchar_t* source) {
  const wchar_t* format = Translated(translate, source);
  if (TakesTwoFolderInserts(format)) return format;
  trace::Line(L"the translated reset text takes other inserts than the folder twice: the string table's is shown");
  return source;
}

struct PromptDialog {
  HINSTANCE instance;
  const wchar_t* title;
  const wchar_t* instruction;
  const wchar_t* content;
  const wchar_t* keepLink;
  const wchar_t* resetLink;
};

// The question itself: two command links, keep being the default, and no
// way out other than the two choices. Negative when the dialog failed.
HRESULT AskKeepOrReset(const PromptDialog& dialog, int& chosen) {
  const TASKDIALOG_BUTTON buttons[2] = {{kKeepButton, dialog.keepLink}, {kResetButton, dialog.resetLink}};
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof(config);
  config.hInstance = dialog.instance;
  config.dwFlags = TDF_USE_COMMAND_LINKS | TDF_SIZE_TO_CONTENT;
  config.pszWindowTitle = dialog.title;
  config.pszMainIcon = TD_WARNING_ICON;
  config.pszMainInstruction = dialog.instruction;
  config.pszContent = dialog.content;
  config.cButtons = 2;
  config.pButtons = buttons;
  config.nDefaultButton = kKeepButton;
  return platform::ShowTaskDialog(config, &chosen);
}

// The user keeps the custom settings: the folder counts as mirrored.
void KeepSettings(HKEY productKeyFullAccess, const wchar_t* userDataDir, int chosen) {
  const wchar_t* answer = chosen == kKeepButton ? L"keep" : L"a button other than reset, which counts as keep";
  if (platform::SetRegistryText(productKeyFullAccess, L"UserDataDir", userDataDir)) {
    trace::Line(L"upgrade prompt answered %s (button %d): UserDataDir written", answer, chosen);
  } else if (trace::On()) {
    trace::Line(L"upgrade prompt answered %s (button %d): UserDataDir could not be written (%s)", answer, chosen,
                trace::ErrorText(platform::LastError()).get());
  }
}

}  // namespace

bool ShowUpgradePrompt(HKEY productKeyFullAccess, const wchar_t* userDataDir, const wchar_t* productTitle,
                       const wchar_t* translationFilePath, HINSTANCE instance) {
  // Without a user data folder the Config folder would sit at the drive's root.
  if (!userDataDir || !*userDataDir) {
    trace::Line(L"no user data folder: no upgrade prompt");
    return true;
  }
  wchar_t configFolder[kPathChars];
  if (!FindConfigFolder(userDataDir, configFolder)) return true;  // no settings to keep: nothing to ask

  PromptTexts texts;
  LoadPromptTexts(instance, texts);
  // The library is asked in this order: reset, keep, instruction, content.
  SuppTranslateFn translate = FindTranslator(translationFilePath);
  // A long folder cuts the reset text at the end of its buffer.
  text::Format(texts.resetLink, ResetFormat(translate, texts.resetFormat), userDataDir, userDataDir);
  const wchar_t* keepLink = Translated(translate, texts.keepLink);
  const wchar_t* instruction = Translated(translate, texts.instruction);
  const wchar_t* content = Translated(translate, texts.content);
  PromptDialog dialog{instance, productTitle, instruction, content, keepLink, texts.resetLink};
  int chosen = 0;
  HRESULT result = AskKeepOrReset(dialog, chosen);
  if (result < 0) {
    trace::Line(L"upgrade prompt failed (result 0x%08lx): no backup, nothing written; the question stays open",
                static_cast<unsigned long>(result));
    return false;
  }
  if (chosen == kResetButton) {
    trace::Line(L"upgrade prompt answered reset (button %d): the settings files are backed up", chosen);
    BackUpFiles(configFolder, L"*.cfg", nullptr, 1);
  } else {
    KeepSettings(productKeyFullAccess, userDataDir, chosen);
  }
  return true;
}

bool UpgradePromptDue(const wchar_t* userDataDir) {
  wchar_t configFolder[kPathChars];
  return userDataDir && *userDataDir && FindConfigFolder(userDataDir, configFolder);
}
