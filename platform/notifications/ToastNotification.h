#pragma once
// ToastNotification: a toast's content, an XML document of the form
// <toast><visual><binding template="ToastGeneric"><text>…</text></binding></visual></toast>.
// The toast shows the texts of its <text> elements. Safe from any thread.

#include "XmlDocument.h"

namespace winrt::impl {

class ToastNotification final : public Object {
 public:
  explicit ToastNotification(Windows::Data::Xml::Dom::XmlDocument content);
  Windows::Data::Xml::Dom::XmlDocument const& Content() const noexcept { return m_content; }

 private:
  Windows::Data::Xml::Dom::XmlDocument const m_content;
};

}  // namespace winrt::impl

namespace winrt::Windows::UI::Notifications {

class ToastNotification : public Foundation::IInspectable {
 public:
  using implementation_type = impl::ToastNotification;
  using IInspectable::IInspectable;

  // E_INVALIDARG for a null document.
  explicit ToastNotification(Data::Xml::Dom::XmlDocument const& content);

  Data::Xml::Dom::XmlDocument Content() const { return self<impl::ToastNotification>().Content(); }
};

}  // namespace winrt::Windows::UI::Notifications
