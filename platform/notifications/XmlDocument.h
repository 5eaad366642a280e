#pragma once
// XmlDocument: an XML document, as the notifications take their content. LoadXml reads a
// text (malformed XML fails with WEB_E_INVALID_XML, naming the line and column, and
// leaves the document as it was); GetXml writes it back without a declaration or added
// whitespace. Safe from any thread.

#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "../foundation/IInspectable.h"

namespace pugi {
class xml_document;
}

namespace winrt::impl {

class XmlDocument final : public Object {
 public:
  XmlDocument();
  ~XmlDocument() override;

  void LoadXml(hstring const& xml);
  hstring GetXml() const;

  // The text inside each element named `name`, in document order.
  std::vector<hstring> InnerTextsOf(std::string_view name) const;

  // Lets platform code build the document node by node (under the document's lock).
  void Edit(std::function<void(pugi::xml_document&)> const& edit);

 private:
  mutable std::mutex m_mutex;
  std::unique_ptr<pugi::xml_document> m_document;
};

}  // namespace winrt::impl

namespace winrt::Windows::Data::Xml::Dom {

class XmlDocument : public Foundation::IInspectable {
 public:
  using implementation_type = impl::XmlDocument;
  using IInspectable::IInspectable;

  // An empty document.
  XmlDocument();

  void LoadXml(hstring const& xml) const { self<impl::XmlDocument>().LoadXml(xml); }
  hstring GetXml() const { return self<impl::XmlDocument>().GetXml(); }
};

}  // namespace winrt::Windows::Data::Xml::Dom
