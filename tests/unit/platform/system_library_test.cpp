// System libraries loaded for one feature only, from the system folder or,
// for the common controls, as the manifest chooses them.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/system_library.h"
#include "temp_folder.h"

using testing_support::TempFolder;

namespace {

// The launcher's manifest asks for the common controls version 6.
constexpr char kManifest[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\">\r\n"
    "<dependency><dependentAssembly><assemblyIdentity type=\"win32\" name=\"Microsoft.Windows.Common-Controls\" "
    "version=\"6.0.0.0\" processorArchitecture=\"*\" publicKeyToken=\"6595b64144ccf1df\" language=\"*\"/>"
    "</dependentAssembly></dependency>\r\n</assembly>\r\n";

std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text) c = towlower(c);
  return text;
}

// Windows 7 without its loader update has no LOAD_LIBRARY_SEARCH_SYSTEM32:
// loaded by its full path, comctl32 would be version 5 whatever the manifest
// says, and the upgrade prompt's task dialog would never show.
TEST(LoadSystemLibrary, WithoutTheSearchFlagsTheCommonControlsAreTheManifestsVersion) {
  TempFolder folder(L"actctx");
  testing_support::WriteTextFile(folder / L"app.manifest", kManifest);
  const std::wstring manifest = folder / L"app.manifest";
  ACTCTXW context{};
  context.cbSize = sizeof context;
  context.lpSource = manifest.c_str();
  HANDLE activation = CreateActCtxW(&context);
  ASSERT_NE(activation, INVALID_HANDLE_VALUE);
  ULONG_PTR cookie = 0;
  ASSERT_TRUE(ActivateActCtx(activation, &cookie));

  platform::WithholdSearchFlagsForTesting(true);
  HMODULE library = platform::LoadSystemLibrary(L"comctl32.dll", platform::SystemLibrary::kSideBySide);
  platform::WithholdSearchFlagsForTesting(false);
  ASSERT_NE(library, nullptr);
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(library, path, MAX_PATH);
  EXPECT_NE(Lower(path).find(L"winsxs"), std::wstring::npos) << testing_support::Narrow(path);
  EXPECT_NE(GetProcAddress(library, "TaskDialogIndirect"), nullptr);

  DeactivateActCtx(0, cookie);
  ReleaseActCtx(activation);
}

}  // namespace
