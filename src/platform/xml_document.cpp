#include "platform/xml_document.h"

#include <msxml.h>

#include "platform/com_library.h"

namespace platform {
namespace {

// DOMDocument and IXMLDOMDocument, as registered by MSXML.
constexpr CLSID kDomDocumentClass = {0xF6D90F11, 0x9C73, 0x11D3, {0xB3, 0x2E, 0x00, 0xC0, 0x4F, 0x99, 0x0B, 0xB4}};
constexpr IID kDomDocumentInterface = {0x2933BF81, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
// In-process server and handler, local and remote server.
constexpr DWORD kClassContext = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;
static_assert(kClassContext == 0x17);

}  // namespace

XmlNode::XmlNode() noexcept = default;
XmlNode::~XmlNode() = default;
XmlNode::operator bool() const noexcept { return static_cast<bool>(node_); }

HRESULT XmlNode::SelectSingle(const wchar_t* path, XmlNode& out) const noexcept {
  out.node_.reset();
  if (!node_) return E_POINTER;
  UniqueBstr query(com::AllocString(path));
  if (!query) return E_OUTOFMEMORY;
  return node_->selectSingleNode(query.get(), out.node_.put());
}

HRESULT XmlNode::GetText(XmlText& out) const noexcept {
  if (!node_) return E_POINTER;
  return node_->get_text(out.put());
}

HRESULT XmlNode::SetText(const wchar_t* text) const noexcept {
  if (!node_) return E_POINTER;
  UniqueBstr value(com::AllocString(text));
  if (!value) return E_OUTOFMEMORY;
  return node_->put_text(value.get());
}

HRESULT XmlFilePath::Make(const wchar_t* path) noexcept {
  com::ClearVariant(&value_.get());
  BSTR text = com::AllocString(path);
  if (!text) return E_OUTOFMEMORY;
  V_VT(&value_.get()) = VT_BSTR;
  V_BSTR(&value_.get()) = text;
  return S_OK;
}

XmlDocument::XmlDocument() noexcept = default;
XmlDocument::~XmlDocument() = default;

HRESULT XmlDocument::Create() noexcept {
  HRESULT status = com::CreateInstance(kDomDocumentClass, kClassContext, kDomDocumentInterface, document_.put_void());
  if (FAILED(status)) return status;
  // A new document loads asynchronously: load could return before the file
  // was read, and the elements would then be missing.
  status = document_->put_async(VARIANT_FALSE);
  if (FAILED(status)) document_.reset();
  return status;
}

HRESULT XmlDocument::LoadsAsynchronously(bool& async) const noexcept {
  if (!document_) return E_POINTER;
  VARIANT_BOOL flag = VARIANT_TRUE;
  HRESULT status = document_->get_async(&flag);
  async = flag != VARIANT_FALSE;
  return status;
}

HRESULT XmlDocument::Load(XmlFilePath& path, bool& successful) noexcept {
  successful = false;
  if (!document_) return E_POINTER;
  VARIANT_BOOL flag = VARIANT_FALSE;
  HRESULT status = document_->load(path.get(), &flag);
  successful = flag == VARIANT_TRUE;
  return status;
}

HRESULT XmlDocument::Root(XmlNode& out) const noexcept {
  out.node_.reset();
  if (!document_) return E_POINTER;
  IXMLDOMElement* element = nullptr;
  HRESULT status = document_->get_documentElement(&element);
  *out.node_.put() = element;
  return status;
}

HRESULT XmlDocument::LastParseError(XmlParseError& out) const noexcept {
  if (!document_) return E_POINTER;
  ComPtr<IXMLDOMParseError> error;
  HRESULT status = document_->get_parseError(error.put());
  if (FAILED(status)) return status;
  if (!error) return E_FAIL;
  if (FAILED(status = error->get_reason(out.reason.put()))) return status;
  if (FAILED(status = error->get_line(&out.line))) return status;
  if (FAILED(status = error->get_linepos(&out.position))) return status;
  return S_OK;
}

HRESULT XmlDocument::Save(XmlFilePath& path) noexcept {
  if (!document_) return E_POINTER;
  return document_->save(path.get());
}

}  // namespace platform
