#pragma once
// ToastContentBuilder: makes a toast's content from lines of text. Each AddText adds a
// line; GetXml gives
//   <toast><visual><binding template="ToastGeneric"><text>LINE</text>…</binding></visual></toast>
// with every line an XML text node. A line may hold anything: what XML cannot carry (C0
// controls other than tab, line feed and carriage return, U+FFFE, U+FFFF, and bytes that
// are not UTF-8) becomes U+FFFD, one for each broken sequence. Show makes a toast of the
// content and shows it with the application's notifier. Safe from any thread.

#include <mutex>
#include <string_view>
#include <vector>

#include "XmlDocument.h"

namespace winrt::impl {

class ToastContentBuilder final : public Object {
 public:
  void AddText(hstring text);
  Windows::Data::Xml::Dom::XmlDocument GetXml() const;
  void Show() const;

  // The text as XML can carry it (see above).
  static hstring XmlSafeText(std::string_view utf8);

 private:
  mutable std::mutex m_mutex;
  std::vector<hstring> m_lines;
};

}  // namespace winrt::impl

namespace winrt::Windows::UI::Notifications {

class ToastContentBuilder : public Foundation::IInspectable {
 public:
  using implementation_type = impl::ToastContentBuilder;
  using IInspectable::IInspectable;

  ToastContentBuilder();

  // Adds a line and gives the same builder back, for chaining.
  ToastContentBuilder AddText(hstring const& text) const {
    self<impl::ToastContentBuilder>().AddText(text);
    return *this;
  }
  Data::Xml::Dom::XmlDocument GetXml() const { return self<impl::ToastContentBuilder>().GetXml(); }
  void Show() const { self<impl::ToastContentBuilder>().Show(); }
};

}  // namespace winrt::Windows::UI::Notifications
