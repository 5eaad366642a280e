/*
 * Collects raw lines and turns them into toast XML on request. Cleaning waits until GetXml, which
 * builds a new document from the lines present at that moment, so a builder can be extended and
 * shown again. XmlSafeText deals with characters XML cannot hold, and pugixml does the escaping.
 */
#include "ToastContentBuilder.h"

#include <pugixml.hpp>

#include "../foundation/Utf8.h"
#include "ToastNotification.h"
#include "ToastNotificationManager.h"

namespace winrt::impl {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// XML 1.0's characters: tab, line feed, carriage return, U+0020..U+D7FF, U+E000..U+FFFD
// and U+10000..U+10FFFF. Surrogates never decode from UTF-8.
bool IsXmlChar(char32_t cp) {
  if (cp < 0x20) return cp == 0x09 || cp == 0x0A || cp == 0x0D;
  return cp != 0xFFFE && cp != 0xFFFF;
}

}  // namespace

// "A", byte 0x01, "B" becomes "A", U+FFFD, "B". A zero byte is replaced too, so GetXml can pass
// the result as a C string without cutting the line short.
hstring ToastContentBuilder::XmlSafeText(std::string_view utf8) {
  hstring out;
  // Only a first estimate: U+FFFD takes three bytes, so the result can outgrow the input.
  out.reserve(utf8.size());
  while (!utf8.empty()) {
    char32_t cp = 0;
    if (std::size_t const length = DecodeUtf8Sequence(utf8, cp)) {
      if (IsXmlChar(cp)) {
        out.append(utf8.substr(0, length));
      } else {
        AppendUtf8(out, kReplacement);
      }
      utf8.remove_prefix(length);
    } else {
      AppendUtf8(out, kReplacement);
      // The loop ends only if each pass removes something, so this length must be at least one.
      utf8.remove_prefix(Utf8IllFormedLength(utf8));
    }
  }
  return out;
}

void ToastContentBuilder::AddText(hstring text) {
  std::lock_guard lock(m_mutex);
  m_lines.push_back(std::move(text));
}

Windows::Data::Xml::Dom::XmlDocument ToastContentBuilder::GetXml() const {
  std::vector<hstring> lines;
  {
    // The lock covers just the copy, so AddText need not wait while the document is built.
    std::lock_guard lock(m_mutex);
    lines = m_lines;
  }
  Windows::Data::Xml::Dom::XmlDocument document;
  get_self<XmlDocument>(document)->Edit([&](pugi::xml_document& xml) {
    auto binding = xml.append_child("toast").append_child("visual").append_child("binding");
    binding.append_attribute("template").set_value("ToastGeneric");
    // pugixml escapes what the text node needs (&, <, >) when it writes the document.
    for (auto const& line : lines) binding.append_child("text").text().set(XmlSafeText(line).c_str());
  });
  return document;
}

void ToastContentBuilder::Show() const {
  Windows::UI::Notifications::ToastNotificationManager::CreateToastNotifier().Show(
      Windows::UI::Notifications::ToastNotification(GetXml()));
}

}  // namespace winrt::impl

namespace winrt::Windows::UI::Notifications {

ToastContentBuilder::ToastContentBuilder() : IInspectable(make_self<impl::ToastContentBuilder>()) {}

}  // namespace winrt::Windows::UI::Notifications
