#pragma once
// The upgrade prompt's texts as the string table holds them.
#include <string>

namespace testing_support {

inline const std::wstring kPromptInstruction = L"Keep custom settings after upgrade";
inline const std::wstring kPromptContent =
    L"You can keep custom options, design settings, interface in the renewed version or reset them to the default "
    L"state.";
inline const std::wstring kPromptKeepLink =
    L"Keep custom settings:\n- program settings from the Options dialog;\n- design settings from the Desing Settings "
    L"dialog;\n- customization settings (ribbon, menus, toolbars, etc.) from the Interface dialog;\n- custom "
    L"profiles including program settings and design settings;\n- aliases from Mirt.pgp file;\n- tools and their "
    L"location on Tool Palettes bar.";

}  // namespace testing_support
