#include "startscreen/node_text.h"

HRESULT SetNodeText(const platform::XmlNode& root, const wchar_t* path, const wchar_t* text) noexcept {
  platform::XmlNode element;
  HRESULT status = root.SelectSingle(path, element);
  if (status != S_OK) return status;
  return element.SetText(text);
}

HRESULT CopyNodeText(const platform::XmlNode& root, const wchar_t* sourcePath, const wchar_t* targetPath) noexcept {
  platform::XmlNode source;
  HRESULT status = root.SelectSingle(sourcePath, source);
  if (status != S_OK) return status;
  platform::XmlText text;
  status = source.GetText(text);
  if (FAILED(status)) return status;
  return SetNodeText(root, targetPath, text.get());
}
