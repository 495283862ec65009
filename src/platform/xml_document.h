#pragma once
// The MSXML document class through COM: loading, selecting elements, reading
// and replacing their texts, saving. Every call answers with the DOM's own
// status. COM has to be initialised on the calling thread (ComApartment).
#include <windows.h>

#include "platform/unique_any.h"

struct IXMLDOMDocument;
struct IXMLDOMNode;

namespace platform {

// A text handed out by the DOM; empty when there is none.
class XmlText {
 public:
  const wchar_t* get() const noexcept { return value_.get() ? value_.get() : L""; }
  BSTR* put() noexcept { return value_.put(); }

 private:
  UniqueBstr value_;
};

// A node of a document (an element, in practice); empty until filled.
class XmlNode {
 public:
  XmlNode() noexcept;
  XmlNode(const XmlNode&) = delete;
  XmlNode& operator=(const XmlNode&) = delete;
  ~XmlNode();
  explicit operator bool() const noexcept;

  // The first node that `path` selects below this one: S_OK and the node,
  // S_FALSE and no node when nothing matches, E_OUTOFMEMORY when the path text
  // cannot be allocated.
  HRESULT SelectSingle(const wchar_t* path, XmlNode& out) const noexcept;
  HRESULT GetText(XmlText& out) const noexcept;
  // Replaces the whole content of the node by `text`.
  HRESULT SetText(const wchar_t* text) const noexcept;

 private:
  friend class XmlDocument;
  ComPtr<IXMLDOMNode> node_;
};

// A file path in the form the document's load and save take.
class XmlFilePath {
 public:
  // E_OUTOFMEMORY when the text cannot be allocated.
  HRESULT Make(const wchar_t* path) noexcept;
  VARIANT& get() noexcept { return value_.get(); }

 private:
  UniqueVariant value_;
};

struct XmlParseError {
  XmlText reason;
  long line = 0;
  long position = 0;
};

class XmlDocument {
 public:
  XmlDocument() noexcept;
  XmlDocument(const XmlDocument&) = delete;
  XmlDocument& operator=(const XmlDocument&) = delete;
  ~XmlDocument();

  // A new DOMDocument object with its default properties, but that it loads
  // synchronously.
  HRESULT Create() noexcept;
  HRESULT LoadsAsynchronously(bool& async) const noexcept;
  // The load call's status; `successful` is its success flag.
  HRESULT Load(XmlFilePath& path, bool& successful) noexcept;
  // The root element; S_FALSE and no node when the document has none.
  HRESULT Root(XmlNode& out) const noexcept;
  // The reason, line and position of the last load's parse error.
  HRESULT LastParseError(XmlParseError& out) const noexcept;
  HRESULT Save(XmlFilePath& path) noexcept;

 private:
  ComPtr<IXMLDOMDocument> document_;
};

}  // namespace platform
