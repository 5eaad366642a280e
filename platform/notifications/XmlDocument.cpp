/*
 * Wraps a pugixml tree behind a mutex, for parsing, writing, collecting element texts and editing
 * through a callback. LoadXml parses into a separate tree and swaps it in after every check has
 * passed, so a failed load leaves the old content in place. Both kinds of load error go through
 * FailAt, which turns a byte offset into a line and a column.
 */
#include "XmlDocument.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cctype>

#include "../foundation/Strings.h"

namespace winrt::impl {

namespace {

class StringWriter final : public pugi::xml_writer {
 public:
  // One save may call this several times, so each piece is appended.
  void write(void const* data, std::size_t size) override { text.append(static_cast<char const*>(data), size); }
  std::string text;
};

// Goes through the children in document order: <text>a<b>b</b>c</text> gives "abc". Other kinds of
// node add nothing.
void AppendInnerText(pugi::xml_node node, hstring& text) {
  for (auto child : node.children()) {
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
      text += child.value();
    } else if (child.type() == pugi::node_element) {
      AppendInnerText(child, text);
    }
  }
}

[[noreturn]] void FailAt(hstring const& xml, std::ptrdiff_t at, std::string description) {
  // Keeps the offset inside the text; a negative one becomes 0.
  auto const offset = static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(at, 0, std::ptrdiff_t(xml.size())));
  auto const before = std::string_view(xml).substr(0, offset);
  auto const line = 1 + std::count(before.begin(), before.end(), '\n');
  auto const lineStart = before.rfind('\n');
  auto const column = 1 + (lineStart == std::string_view::npos ? offset : offset - lineStart - 1);
  if (!description.empty())
    description[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(description[0])));
  throw hresult_error(WEB_E_INVALID_XML, "the XML could not be read at line " + to_hstring(line) + ", column " +
                                             to_hstring(column) + ": " + description);
}

// pugixml takes several root elements; a document has one.
void CheckOneRoot(hstring const& xml, pugi::xml_document const& document) {
  bool sawRoot = false;
  for (auto node : document.children()) {
    if (node.type() != pugi::node_element) continue;
    // For an element, offset_debug points at the name, so one less is its "<".
    if (sawRoot) FailAt(xml, node.offset_debug() - 1, "a second root element '" + std::string(node.name()) + "'");
    sawRoot = true;
  }
}

}  // namespace

XmlDocument::XmlDocument() : m_document(std::make_unique<pugi::xml_document>()) {}

XmlDocument::~XmlDocument() = default;

void XmlDocument::LoadXml(hstring const& xml) {
  auto parsed = std::make_unique<pugi::xml_document>();
  auto const result = parsed->load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!result) FailAt(xml, result.offset, result.description());
  CheckOneRoot(xml, *parsed);
  std::lock_guard lock(m_mutex);
  // The old tree moves into parsed, which was declared before the lock and is therefore freed
  // after the mutex is released.
  m_document.swap(parsed);
}

hstring XmlDocument::GetXml() const {
  StringWriter writer;
  std::lock_guard lock(m_mutex);
  // Raw format adds no indentation or line breaks of its own.
  m_document->save(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
  return std::move(writer.text);
}

std::vector<hstring> XmlDocument::InnerTextsOf(std::string_view name) const {
  std::vector<hstring> texts;
  std::lock_guard lock(m_mutex);
  // The walk continues inside a match, so nested matches get entries too:
  // <text>a<text>b</text></text> gives "ab", then "b". An empty element gives an empty string.
  struct Finder final : pugi::xml_tree_walker {
    std::string_view name;
    std::vector<hstring>* texts = nullptr;
    bool for_each(pugi::xml_node& node) override {
      if (node.type() == pugi::node_element && name == node.name()) AppendInnerText(node, texts->emplace_back());
      return true;
    }
  } finder;
  finder.name = name;
  finder.texts = &texts;
  m_document->traverse(finder);
  return texts;
}

// The callback runs with the mutex held, so it must not call this document's own methods. It must
// not keep the reference either, since a later LoadXml replaces the tree.
void XmlDocument::Edit(std::function<void(pugi::xml_document&)> const& edit) {
  std::lock_guard lock(m_mutex);
  edit(*m_document);
}

}  // namespace winrt::impl

namespace winrt::Windows::Data::Xml::Dom {

XmlDocument::XmlDocument() : IInspectable(make_self<impl::XmlDocument>()) {}

}  // namespace winrt::Windows::Data::Xml::Dom
