#include "launch/start_screen_params.h"

#include "common/trace.h"
#include "launch/product_identity.h"
#include "userdata/registry_state.h"

StartScreenParams FillStartScreenParams(const LaunchContext& context, StartScreenTexts& texts) {
  const wchar_t* user = context.oemInfo ? oem::Text(context.oemInfo, oem::kGetRegisteredUser) : L"";
  const wchar_t* company = context.oemInfo ? oem::Text(context.oemInfo, oem::kGetRegisteredCompany) : L"";
  if (context.oemInfo) FormVersionText(context.oemInfo, texts.versionText);
  ReadInstallerBuild(context.productKey, texts.installerBuild);
  StartScreenParams params{};
  params.commonDataDir = context.commonDataDir;
  params.userDataDir = context.userDataDir;
  params.ddeServerAppName = context.ddeAppName[0] ? context.ddeAppName : context.productTitle;
  params.registeredUser = user ? user : L"";
  params.registeredCompany = company ? company : L"";
  const wchar_t* origin = context.profileName[0] ? L"-p" : context.configName[0] ? L"-r" : L"no -p or -r";
  params.startScreenProfile = context.profileName[0]  ? context.profileName
                              : context.configName[0] ? context.configName
                                                      : L"<<Default>>";
  params.productTitle = context.productTitle;
  params.versionText = texts.versionText;
  params.installerBuild = texts.installerBuild;
  trace::Line(L"start screen profile %s (from %s); DDE name %s; registered user %s, %s; version %s; installer build %s",
              params.startScreenProfile, origin, params.ddeServerAppName, params.registeredUser,
              params.registeredCompany, params.versionText, params.installerBuild[0] ? params.installerBuild : L"(none)");
  return params;
}
