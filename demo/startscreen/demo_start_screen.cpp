// A sample start screen: a small splash window with the product name, the
// version and the status text that the launcher wrote into the parameter
// file (the only argument), closing itself after a few seconds. What it
// shows is also noted in the stand-ins' log, for the demo's printout.
#include <windows.h>
#include <msxml.h>
#include <shellapi.h>

#include <string>

#include "standin_common.h"

namespace {

constexpr CLSID kDomDocument = {0xF6D90F11, 0x9C73, 0x11D3, {0xB3, 0x2E, 0x00, 0xC0, 0x4F, 0x99, 0x0B, 0xB4}};
constexpr IID kIXMLDOMDocument = {0x2933BF81, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
constexpr UINT_PTR kCloseTimer = 1;

struct Splash {
  std::wstring name = L"(no product name)";
  std::wstring version;
  std::wstring status;
  std::wstring caption;
  int seconds = 4;
};

Splash g_splash;

// Texts of the elements below the root of an XML file, by element path.
class XmlFile {
 public:
  explicit XmlFile(const std::wstring& path) {
    if (FAILED(CoCreateInstance(kDomDocument, nullptr, CLSCTX_INPROC_SERVER, kIXMLDOMDocument,
                                reinterpret_cast<void**>(&document_)))) {
      return;
    }
    VARIANT file;
    VariantInit(&file);
    V_VT(&file) = VT_BSTR;
    V_BSTR(&file) = SysAllocString(path.c_str());
    VARIANT_BOOL loaded = VARIANT_FALSE;
    if (document_->load(file, &loaded) == S_OK && loaded == VARIANT_TRUE) document_->get_documentElement(&root_);
    VariantClear(&file);
  }
  ~XmlFile() {
    if (root_) root_->Release();
    if (document_) document_->Release();
  }
  bool loaded() const { return root_ != nullptr; }
  std::wstring Text(const wchar_t* path, const std::wstring& fallback = L"") const {
    if (!root_) return fallback;
    BSTR query = SysAllocString(path);
    IXMLDOMNode* node = nullptr;
    std::wstring result = fallback;
    if (root_->selectSingleNode(query, &node) == S_OK && node) {
      BSTR text = nullptr;
      if (node->get_text(&text) == S_OK && text) result = text;
      SysFreeString(text);
      node->Release();
    }
    SysFreeString(query);
    return result;
  }

 private:
  IXMLDOMDocument* document_ = nullptr;
  IXMLDOMElement* root_ = nullptr;
};

void ReadSplash(const std::wstring& parameterFile) {
  XmlFile parameters(parameterFile);
  if (parameters.loaded()) {
    g_splash.name = parameters.Text(L"MainAppParams/Name", g_splash.name);
    g_splash.version = parameters.Text(L"MainAppParams/Version");
    g_splash.status = parameters.Text(L"MainAppParams/Status/String");
    g_splash.caption = parameters.Text(L"MainAppParams/AppNames/Caption");
  } else {
    g_splash.status = L"The parameter file could not be read.";
  }
  std::wstring settings = parameterFile.substr(0, parameterFile.rfind(L'\\') + 1) + L"ssini.xml";
  int seconds = _wtoi(XmlFile(settings).Text(L"ShowSeconds", L"4").c_str());
  if (seconds > 0 && seconds < 60) g_splash.seconds = seconds;
}

void Paint(HWND window) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  RECT area;
  GetClientRect(window, &area);
  HBRUSH background = CreateSolidBrush(RGB(28, 64, 112));
  FillRect(dc, &area, background);
  DeleteObject(background);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(255, 255, 255));
  HFONT large = CreateFontW(-30, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, CLEARTYPE_QUALITY, 0,
                            L"Segoe UI");
  HFONT small = CreateFontW(-16, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, CLEARTYPE_QUALITY,
                            0, L"Segoe UI");
  HGDIOBJ old = SelectObject(dc, large);
  RECT line = {24, 36, area.right - 24, 84};
  DrawTextW(dc, g_splash.name.c_str(), -1, &line, DT_LEFT | DT_SINGLELINE | DT_END_ELLIPSIS);
  SelectObject(dc, small);
  std::wstring version = L"Version " + g_splash.version;
  line = {24, 92, area.right - 24, 116};
  DrawTextW(dc, version.c_str(), -1, &line, DT_LEFT | DT_SINGLELINE | DT_END_ELLIPSIS);
  line = {24, area.bottom - 44, area.right - 24, area.bottom - 20};
  DrawTextW(dc, g_splash.status.c_str(), -1, &line, DT_LEFT | DT_SINGLELINE | DT_END_ELLIPSIS);
  SelectObject(dc, old);
  DeleteObject(large);
  DeleteObject(small);
  EndPaint(window, &paint);
}

LRESULT CALLBACK SplashProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
      Paint(window);
      return 0;
    case WM_TIMER:
    case WM_LBUTTONUP:
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

HWND CreateSplash(HINSTANCE instance) {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = SplashProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.lpszClassName = L"SampleStartScreen";
  RegisterClassW(&windowClass);
  const int width = 480;
  const int height = 220;
  int x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
  int y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  std::wstring title = g_splash.caption.empty() ? g_splash.name : g_splash.caption;
  return CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, windowClass.lpszClassName, title.c_str(),
                         WS_POPUP | WS_BORDER, x, y, width, height, nullptr, nullptr, instance, nullptr);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, wchar_t*, int showCommand) {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  std::wstring parameterFile = arguments && count > 1 ? arguments[1] : L"";
  if (arguments) LocalFree(arguments);

  HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  ReadSplash(parameterFile);
  if (SUCCEEDED(com)) CoUninitialize();
  standin::Log(nullptr, L"startscreen.parameters", parameterFile);
  standin::Log(nullptr, L"startscreen.shows", g_splash.name + L" | " + g_splash.version + L" | " + g_splash.status);

  HWND splash = CreateSplash(instance);
  if (!splash) return 1;
  ShowWindow(splash, showCommand == SW_HIDE ? SW_SHOWNORMAL : showCommand);
  UpdateWindow(splash);
  SetTimer(splash, kCloseTimer, static_cast<UINT>(g_splash.seconds) * 1000u, nullptr);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}
