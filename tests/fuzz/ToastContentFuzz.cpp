// The toast builder. Each line of an input is one AddText, and the whole input one more
// toast of a single text. Whatever the texts, the content holds one <text> per line with
// XmlSafeText of it, and writes out as well-formed XML that reads back the same (white
// space only aside); XmlSafeText gives only characters that XML can carry.

#include <string>
#include <string_view>
#include <vector>

#include "FuzzTarget.h"
#include "FuzzText.h"
#include "platform/notifications/ToastContentBuilder.h"
#include "platform/notifications/XmlDocument.h"

namespace {

using corvanta_fuzz::FuzzCheck;
using winrt::Windows::UI::Notifications::ToastContentBuilder;

// XML reads a carriage return (alone or before a line feed) as a line feed.
std::string AsXmlReadsIt(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      out += text[i];
    } else if (i + 1 == text.size() || text[i + 1] != '\n') {
      out += '\n';
    }
  }
  return out;
}

void CheckToast(std::vector<std::string_view> const& lines) {
  ToastContentBuilder builder;
  for (auto line : lines) builder.AddText(winrt::hstring(line));
  auto const content = builder.GetXml();
  auto const direct = winrt::get_self<winrt::impl::XmlDocument>(content)->InnerTextsOf("text");
  FuzzCheck(direct.size() == lines.size(), "the toast does not hold one text per line");
  for (std::size_t i = 0; i < lines.size() && i < direct.size(); ++i) {
    FuzzCheck(direct[i] == ToastContentBuilder::implementation_type::XmlSafeText(lines[i]),
              "a toast text is not the XML-safe form of its line");
  }

  std::string const xml = content.GetXml();
  FuzzCheck(corvanta_fuzz::IsUtf8(xml), "the toast's XML is not UTF-8");
  auto reread = winrt::make_self<winrt::impl::XmlDocument>();
  reread->LoadXml(xml);  // what it throws is a finding: the content was no XML
  auto const texts = reread->InnerTextsOf("text");
  FuzzCheck(texts.size() == lines.size(), "the toast's XML does not hold one text per line");
  for (std::size_t i = 0; i < lines.size() && i < texts.size(); ++i) {
    // XML readers drop a text of white space only; the rest reads back.
    std::string const expected = AsXmlReadsIt(direct[i]);
    if (expected.find_first_not_of(" \t\n") == std::string::npos) continue;
    FuzzCheck(texts[i] == expected, "a toast line does not read back from the XML as it was given");
  }
}

}  // namespace

CORVANTA_FUZZ_TARGET(ToastContent) {
  std::string_view const input = AsText(data, size);

  std::vector<char32_t> codePoints;
  std::string const safe = winrt::impl::ToastContentBuilder::XmlSafeText(input);
  FuzzCheck(corvanta_fuzz::ReadUtf8(safe, &codePoints), "XmlSafeText gave text that is not UTF-8");
  for (char32_t cp : codePoints) {
    bool const xmlChar = cp >= 0x20 ? cp != 0xFFFE && cp != 0xFFFF : cp == 0x09 || cp == 0x0A || cp == 0x0D;
    FuzzCheck(xmlChar, "XmlSafeText left a character that XML cannot carry");
  }
  FuzzCheck(winrt::impl::ToastContentBuilder::XmlSafeText(safe) == safe, "XmlSafeText of safe text changed it");

  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= input.size(); ++i) {
    if (i == input.size() || input[i] == '\n') {
      lines.push_back(input.substr(start, i - start));
      start = i + 1;
    }
  }
  CheckToast(lines);
  CheckToast({input});
  return 0;
}
