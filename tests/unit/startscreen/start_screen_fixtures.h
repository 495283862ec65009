#pragma once
// Fixtures shared by the start screen tests: a complete parameter document,
// and reading a saved XML file back through MSXML itself, so that tests
// compare what a reader of the file sees rather than the writer's bytes.
#include <windows.h>
#include <msxml.h>

#include <string>

namespace startscreen_test {

// A parameter document with every element of the list and a few others.
inline const std::string kComplete = R"(<?xml version="1.0" encoding="UTF-8"?>
<StartScreen schema="2">
  <!-- keep this comment -->
  <MainAppParams>
    <Name>old name</Name>
    <Version>0.0</Version>
    <AppNames><StartCaption>Welcome</StartCaption><Caption>stale caption</Caption></AppNames>
    <UserInfo><UserName/><CompanyName>old company</CompanyName></UserInfo>
    <DdeServer><AppName/></DdeServer>
    <PagesPath><HTMLsPath/></PagesPath>
    <Dirs><KtSsFilesSource/><SamplesPath/><TestDrivePath/><NnmsstcsPath/><Other>keep</Other></Dirs>
    <Status><StartString>Ready</StartString><String>Ready (1)</String><Value>0</Value></Status>
    <Commands><ShowTab>tab</ShowTab><ShowHtmlPage>page</ShowHtmlPage><ShowHtmlElementById>id</ShowHtmlElementById></Commands>
    <Extra lang="en">untouched</Extra>
  </MainAppParams>
</StartScreen>
)";

constexpr CLSID kDomDocument = {0xF6D90F11, 0x9C73, 0x11D3, {0xB3, 0x2E, 0x00, 0xC0, 0x4F, 0x99, 0x0B, 0xB4}};
constexpr IID kIXMLDOMDocument = {0x2933BF81, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};

// The text of the first node that `query` selects below the root element;
// "<no match>" when none, "<not loaded>" when the file does not parse.
inline std::wstring TextAt(const std::wstring& file, const std::wstring& query) {
  HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  std::wstring result = L"<not loaded>";
  IXMLDOMDocument* document = nullptr;
  if (SUCCEEDED(CoCreateInstance(kDomDocument, nullptr, CLSCTX_INPROC_SERVER, kIXMLDOMDocument,
                                 reinterpret_cast<void**>(&document)))) {
    VARIANT path;
    VariantInit(&path);
    V_VT(&path) = VT_BSTR;
    V_BSTR(&path) = SysAllocString(file.c_str());
    VARIANT_BOOL loaded = VARIANT_FALSE;
    IXMLDOMElement* root = nullptr;
    if (document->load(path, &loaded) == S_OK && loaded == VARIANT_TRUE &&
        document->get_documentElement(&root) == S_OK) {
      BSTR selection = SysAllocString(query.c_str());
      IXMLDOMNode* node = nullptr;
      result = L"<no match>";
      if (root->selectSingleNode(selection, &node) == S_OK && node) {
        BSTR text = nullptr;
        node->get_text(&text);
        result = text ? text : L"";
        SysFreeString(text);
        node->Release();
      }
      SysFreeString(selection);
      root->Release();
    }
    VariantClear(&path);
    document->Release();
  }
  if (SUCCEEDED(com)) CoUninitialize();
  return result;
}

}  // namespace startscreen_test
