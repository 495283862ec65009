#pragma once
// Element texts of the start screen's parameter document.
#include "platform/xml_document.h"

// Sets the text of the first element that `path` selects below `root`. The
// selection's status when it does not return S_OK (S_FALSE: no such element),
// else the setting's. `failedPath`, when given, receives `path` on failure.
HRESULT SetNodeText(const platform::XmlNode& root, const wchar_t* path, const wchar_t* text,
                    const wchar_t** failedPath = nullptr) noexcept;

// Gives the element at `targetPath` the text of the element at `sourcePath`.
// The status of the first step that did not succeed, else the setting's.
// `failedPath`, when given, receives the path of that step's element.
HRESULT CopyNodeText(const platform::XmlNode& root, const wchar_t* sourcePath, const wchar_t* targetPath,
                     const wchar_t** failedPath = nullptr) noexcept;
