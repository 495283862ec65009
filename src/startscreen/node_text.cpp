#include "startscreen/node_text.h"

namespace {

HRESULT FailedAt(HRESULT status, const wchar_t* path, const wchar_t** failedPath) noexcept {
  if (status != S_OK && failedPath) *failedPath = path;
  return status;
}

}  // namespace

HRESULT SetNodeText(const platform::XmlNode& root, const wchar_t* path, const wchar_t* text,
                    const wchar_t** failedPath) noexcept {
  platform::XmlNode element;
  HRESULT status = root.SelectSingle(path, element);
  if (status != S_OK) return FailedAt(status, path, failedPath);
  return FailedAt(element.SetText(text), path, failedPath);
}

HRESULT CopyNodeText(const platform::XmlNode& root, const wchar_t* sourcePath, const wchar_t* targetPath,
                     const wchar_t** failedPath) noexcept {
  platform::XmlNode source;
  HRESULT status = root.SelectSingle(sourcePath, source);
  if (status != S_OK) return FailedAt(status, sourcePath, failedPath);
  platform::XmlText text;
  status = source.GetText(text);
  if (FAILED(status)) return FailedAt(status, sourcePath, failedPath);
  return SetNodeText(root, targetPath, text.get(), failedPath);
}
