/*
 * Turns a page's XAML file into live elements in two stages. LoadComponent reads the file, pugixml
 * parses it, and MarkupCompiler checks the nodes against the element and attribute tables and
 * yields a tree of ElementNodes with numbered connection points. Only then does BuildElement make
 * the elements, apply their setters and pass the numbered ones to the component's Connect. Item
 * templates are not built at this point: MakeTemplateFactory wraps their compiled part in a
 * function that builds one presentation per call. The stages share only the ElementNode tree,
 * which owns its strings and so can outlive the parsed document.
 */
#include "MarkupLoader.h"
#include "../foundation/Strings.h"

#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "../foundation/PropertyValue.h"
#include "BindingSource.h"
#include "Button.h"
#include "ComponentConnector.h"
#include "DataTemplate.h"
#include "Image.h"
#include "ListView.h"
#include "MarkupValues.h"
#include "Page.h"
#include "Panel.h"
#include "TextBlock.h"

namespace winrt::impl {

namespace {

using Windows::Foundation::IInspectable;

// Namespaces are compared as exact text and never fetched, so a difference of one character or of
// case makes an element unknown.
constexpr std::string_view kPresentationNamespace = "http://schemas.microsoft.com/winfx/2006/xaml/presentation";
constexpr std::string_view kXamlNamespace = "http://schemas.microsoft.com/winfx/2006/xaml";
constexpr std::string_view kCompatibilityNamespace = "http://schemas.openxmlformats.org/markup-compatibility/2006";
constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";

// ---------------------------------------------------------------------------------------
// The compiled markup. A file is read and checked completely before anything is built, so
// a markup error makes no element and no Connect call; an item template keeps its part of
// the compiled tree, so a list realizes presentations without reading markup again.

// Template is no element of the vocabulary: it holds a DataTemplate's one element while
// that is compiled.
enum class ElementKind : std::uint8_t { Page, Grid, StackPanel, TextBlock, Button, ListView, Image, Template };

// Only what the builder sets on an element has an entry. None marks attributes that are checked
// and then leave no setter behind.
enum class Property : std::uint8_t { None, Name, Tag, Text, Content, Source, IsItemClickEnabled, Orientation };

// One property assignment, in the form ApplySetters needs. Which field counts depends on
// `property` and `bound`: IsItemClickEnabled reads `flag`, Orientation reads `orientation`, a
// literal Tag or Content reads `boxed`, and the rest, like every binding, read `text`.
struct Setter {
  Property property = Property::None;
  bool bound = false;
  hstring text;        // the literal text, or the item property that a binding reads
  IInspectable boxed;  // a literal Tag or Content, boxed once: boxes never change
  bool flag = false;
  PanelOrientation orientation = PanelOrientation::Vertical;
};

// Holds no views into the parsed document, because item templates keep their nodes after the load
// is over. A new field must own its data too.
struct ElementNode {
  ElementKind kind = ElementKind::Grid;
  bool isConnectionPoint = false;
  // 0 means that Connect is not called for this element; real ids start at 1.
  std::int32_t connectionId = 0;
  std::vector<Setter> setters;
  std::vector<ElementNode> children;
  std::shared_ptr<ElementNode> itemTemplate;  // a list's template: the DataTemplate's element
};

// Gives each kind its own bit, so a set of kinds fits in one unsigned value: Page is 1, Grid 2,
// StackPanel 4, TextBlock 8, Button 16.
constexpr unsigned Bit(ElementKind kind) noexcept { return 1u << static_cast<unsigned>(kind); }

struct ElementInfo {
  std::string_view name;
  ElementKind kind;
};

// Template is absent, so FindKind never returns it, and the compiler has to recognize DataTemplate
// by its name.
constexpr std::array kElements{
    ElementInfo{"Page", ElementKind::Page},
    ElementInfo{"Grid", ElementKind::Grid},
    ElementInfo{"StackPanel", ElementKind::StackPanel},
    ElementInfo{"TextBlock", ElementKind::TextBlock},
    ElementInfo{"Button", ElementKind::Button},
    ElementInfo{"ListView", ElementKind::ListView},
    ElementInfo{"Image", ElementKind::Image},
};

std::string_view KindName(ElementKind kind) noexcept {
  if (kind == ElementKind::Template) return "DataTemplate";
  for (auto const& info : kElements) {
    if (info.kind == kind) return info.name;
  }
  return "element";
}

std::optional<ElementKind> FindKind(std::string_view name) noexcept {
  for (auto const& info : kElements) {
    if (info.name == name) return info.kind;
  }
  return std::nullopt;
}

// How CheckValue tests a literal. Text also marks the attributes that can be bound:
// CompileAttribute refuses a binding under any other rule.
enum class ValueRule : std::uint8_t {
  Text,
  Event,
  Boolean,
  Thickness,
  Size,
  MinSize,
  MaxSize,
  FontSize,
  Number,
  Choice
};

// `elements` is a mask of Bit values, the kinds that take the attribute. An attribute reaches the
// built element only if it has a Property and ApplySetters has a case for it.
struct AttributeInfo {
  std::string_view name;
  unsigned elements;
  ValueRule rule;
  Property property = Property::None;
  std::string_view choices = {};  // for ValueRule::Choice: the words, separated by spaces
};

constexpr unsigned kFrameworkElements = Bit(ElementKind::Page) | Bit(ElementKind::Grid) | Bit(ElementKind::StackPanel) |
                                        Bit(ElementKind::TextBlock) | Bit(ElementKind::Button) |
                                        Bit(ElementKind::ListView) | Bit(ElementKind::Image);

// Entries without a property, such as Margin or FontSize, have their values checked but change
// nothing in the built element.
constexpr std::array kAttributes{
    AttributeInfo{"Margin", kFrameworkElements, ValueRule::Thickness},
    AttributeInfo{"Padding", kFrameworkElements, ValueRule::Thickness},
    AttributeInfo{"HorizontalAlignment", kFrameworkElements, ValueRule::Choice, Property::None,
                  "Left Center Right Stretch"},
    AttributeInfo{"VerticalAlignment", kFrameworkElements, ValueRule::Choice, Property::None,
                  "Top Center Bottom Stretch"},
    AttributeInfo{"Width", kFrameworkElements, ValueRule::Size},
    AttributeInfo{"Height", kFrameworkElements, ValueRule::Size},
    AttributeInfo{"MinWidth", kFrameworkElements, ValueRule::MinSize},
    AttributeInfo{"MaxWidth", kFrameworkElements, ValueRule::MaxSize},
    AttributeInfo{"Tag", kFrameworkElements, ValueRule::Text, Property::Tag},
    AttributeInfo{"Text", Bit(ElementKind::TextBlock), ValueRule::Text, Property::Text},
    AttributeInfo{"FontSize", Bit(ElementKind::TextBlock), ValueRule::FontSize},
    AttributeInfo{"FontWeight", Bit(ElementKind::TextBlock), ValueRule::Choice, Property::None,
                  "Thin ExtraLight Light SemiLight Normal Medium SemiBold Bold ExtraBold Black ExtraBlack"},
    AttributeInfo{"TextWrapping", Bit(ElementKind::TextBlock), ValueRule::Choice, Property::None,
                  "NoWrap Wrap WrapWholeWords"},
    AttributeInfo{"Content", Bit(ElementKind::Button), ValueRule::Text, Property::Content},
    AttributeInfo{"Click", Bit(ElementKind::Button), ValueRule::Event},
    AttributeInfo{"IsItemClickEnabled", Bit(ElementKind::ListView), ValueRule::Boolean, Property::IsItemClickEnabled},
    AttributeInfo{"ItemClick", Bit(ElementKind::ListView), ValueRule::Event},
    AttributeInfo{"SelectionMode", Bit(ElementKind::ListView), ValueRule::Choice, Property::None,
                  "None Single Multiple Extended"},
    AttributeInfo{"Source", Bit(ElementKind::Image), ValueRule::Text, Property::Source},
    AttributeInfo{"Orientation", Bit(ElementKind::StackPanel), ValueRule::Choice, Property::Orientation,
                  "Vertical Horizontal"},
    AttributeInfo{"Spacing", Bit(ElementKind::StackPanel), ValueRule::Number},
};

// The mask makes the answer depend on the element: Text on a TextBlock tests 8 & 8 and is found,
// while Text on a Button tests 8 & 16 and gives null, which the compiler reports as an unknown
// attribute.
AttributeInfo const* FindAttribute(std::string_view name, ElementKind kind) noexcept {
  for (auto const& info : kAttributes) {
    if (info.name == name && (info.elements & Bit(kind)) != 0) return &info;
  }
  return nullptr;
}

// Cuts one word at a time off the front and compares whole words, so "Wrap" matches the second
// word of "NoWrap Wrap WrapWholeWords" and not a part of the first. When no space is left, substr
// takes the rest and the loop ends after that last test.
bool IsChoice(std::string_view choices, std::string_view word) noexcept {
  while (!choices.empty()) {
    auto space = choices.find(' ');
    if (choices.substr(0, space) == word) return true;
    if (space == std::string_view::npos) break;
    choices.remove_prefix(space + 1);
  }
  return false;
}

// What a value of `info` must look like, for messages; empty when it is acceptable.
std::string CheckValue(AttributeInfo const& info, std::string_view value) {
  // Parsed once for all the number rules; it is empty when the value is not a number, and the
  // rules for words ignore it.
  auto number = markup::ParseNumber(value);
  switch (info.rule) {
    case ValueRule::Text:
      return {};
    case ValueRule::Event:
      return markup::IsIdentifier(value) ? std::string() : "the name of a handler method";
    case ValueRule::Boolean:
      return value == "True" || value == "False" ? std::string() : "True or False";
    case ValueRule::Thickness:
      return markup::IsThickness(value) ? std::string() : "one, two or four numbers, such as 8 or 12,0,12,0";
    case ValueRule::Size:
      return value == "Auto" || (number && *number >= 0) ? std::string() : "a number of pixels (0 or more) or Auto";
    case ValueRule::MinSize:
      return number && *number >= 0 ? std::string() : "a number of pixels (0 or more)";
    case ValueRule::MaxSize:
      return value == "Infinity" || (number && *number >= 0) ? std::string()
                                                             : "a number of pixels (0 or more) or Infinity";
    case ValueRule::FontSize:
      return number && *number > 0 ? std::string() : "a number of pixels above 0";
    case ValueRule::Number:
      // No range is tested here, unlike for the sizes above.
      return number ? std::string() : "a number";
    case ValueRule::Choice: {
      if (IsChoice(info.choices, value)) return {};
      std::string expected = "one of ";
      // Turns the table's spaces into separators: "Vertical Horizontal" becomes "one of Vertical,
      // Horizontal".
      for (char c : info.choices) expected += c == ' ' ? std::string(", ") : std::string(1, c);
      return expected;
    }
  }
  return {};
}

bool IsNamespaceDeclaration(std::string_view name) noexcept { return name == "xmlns" || name.starts_with("xmlns:"); }

struct QualifiedName {
  std::string_view prefix;
  std::string_view local;
};

// Splits at the first colon: "x:Name" gives "x" and "Name", and "Text" gives an empty prefix and
// "Text". Both parts are views into `name`, so the caller's string must outlive them.
QualifiedName SplitName(std::string_view name) noexcept {
  auto colon = name.find(':');
  if (colon == std::string_view::npos) return {{}, name};
  return {name.substr(0, colon), name.substr(colon + 1)};
}

// The names of one namescope (the page, or one item template), with the line of each.
using Namescope = std::unordered_map<std::string, int>;

// Checks a parsed document and compiles it into ElementNodes. Every error throws
// E_XAMLPARSEFAILED naming the file and the line.
class MarkupCompiler {
 public:
  // Records where each line ends for LineAt. `buffer` must hold the same bytes that pugixml
  // parses, or errors would name wrong lines; it is not kept.
  MarkupCompiler(std::string fileName, std::string_view buffer) : m_fileName(std::move(fileName)) {
    for (std::size_t i = 0; i < buffer.size(); ++i) {
      if (buffer[i] == '\n') m_lineBreaks.push_back(static_cast<std::ptrdiff_t>(i));
    }
  }

  // Never returns, so the code after a failed check can rely on what was checked, and switch cases
  // that end in this call need no break.
  [[noreturn]] void Fail(std::ptrdiff_t offset, std::string_view what) const {
    throw hresult_error(E_XAMLPARSEFAILED, m_fileName + ":" + to_hstring(LineAt(offset)) + ": " + std::string(what));
  }

  ElementNode CompileDocument(pugi::xml_document const& document) {
    pugi::xml_node root;
    for (auto node : document.children()) {
      if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) {
        Fail(TextOffset(node), "text is not allowed outside the root element");
      }
      if (node.type() != pugi::node_element) continue;
      if (root) {
        Fail(node.offset_debug(), "the markup has a second root element '" + std::string(node.name()) +
                                      "'; a page's markup has one root, the Page");
      }
      root = node;
    }
    if (!root) Fail(0, "the markup has no root element; it must be a Page");

    Scope scope = MakeScope(root, nullptr);
    // Must come before CompileElement, because the root itself may carry attributes from the
    // namespaces that it declares ignorable.
    ReadIgnorable(root, scope);
    auto name = SplitName(root.name());
    auto ns = Resolve(scope, name.prefix, root.name(), ElementOffset(root));
    auto kind = ns == kPresentationNamespace ? FindKind(name.local) : std::nullopt;
    // An empty optional also differs from Page, so this branch takes unknown names, wrong
    // namespaces and known elements that cannot be the root; `known` picks the message.
    if (kind != ElementKind::Page) {
      bool known = kind || (ns == kPresentationNamespace && name.local == "DataTemplate");
      // A root called Page gets here only through its namespace, so the advice that the root must
      // be Page is left out for it.
      Fail(ElementOffset(root), known ? "the root element must be Page, not " + std::string(root.name())
                                      : UnknownElement(root.name(), ns, name.local) +
                                            (name.local == "Page" ? "" : "; the root element must be Page"));
    }

    Namescope names;
    Context context{false, true, &names};
    ElementNode page = CompileElement(root, scope, ElementKind::Page, context);
    // Numbering waits for the whole tree, since points inside a template get higher ids than outer
    // points that follow it in the document.
    AssignConnectionIds(page);
    return page;
  }

 private:
  // The namespace declarations of one element, chained to those of its ancestors. Scopes live on
  // the stack of the recursive compile calls, so a parent pointer is valid only while those calls
  // run. The views point into the parsed document.
  struct Scope {
    Scope const* parent = nullptr;
    std::vector<std::pair<std::string_view, std::string_view>> prefixes;  // "" is the default namespace
  };

  // Passed by value, so a change made for a child does not reach its siblings. `names` is a
  // pointer because the elements of one namescope must see each other's names.
  struct Context {
    bool inTemplate = false;
    bool isRoot = false;
    Namescope* names = nullptr;
  };

  int LineAt(std::ptrdiff_t offset) const {
    if (offset < 0) return 1;
    auto before = std::lower_bound(m_lineBreaks.begin(), m_lineBreaks.end(), offset);
    return static_cast<int>(before - m_lineBreaks.begin()) + 1;
  }

  static std::ptrdiff_t ElementOffset(pugi::xml_node node) { return node.offset_debug(); }

  // Text starts where its first visible character is, not at the line break after the tag.
  static std::ptrdiff_t TextOffset(pugi::xml_node text) {
    auto base = text.offset_debug();
    std::string_view value = text.value();
    auto visible = value.find_first_not_of(" \t\r\n");
    // Text with no visible character, which a CDATA section can hold, is reported where it begins.
    if (base < 0 || visible == std::string_view::npos) return base;
    return base + static_cast<std::ptrdiff_t>(visible);
  }

  // pugixml records no position for attributes, but their names live in the same parse
  // buffer as their element's name.
  static std::ptrdiff_t AttributeOffset(pugi::xml_node node, pugi::xml_attribute attribute) {
    auto base = node.offset_debug();
    if (base < 0) return base;
    // The distance between the two name pointers is the distance in the buffer. If a file begins
    // with a Button element whose Click attribute follows after one space, Button is at offset 1
    // and Click lies 7 characters further, at 8.
    return base + (attribute.name() - node.name());
  }

  // A scope links only to scopes that declare something, so a lookup in deep markup
  // walks the declaring ancestors, not every level.
  static Scope MakeScope(pugi::xml_node node, Scope const* parent) {
    // If the parent declares nothing, its own link already leads to the nearest ancestor that
    // does, or to null, so one step is enough.
    Scope scope{parent && parent->prefixes.empty() ? parent->parent : parent, {}};
    for (auto attribute : node.attributes()) {
      std::string_view name = attribute.name();
      if (name == "xmlns") scope.prefixes.emplace_back(std::string_view(), attribute.value());
      // 6 is the length of "xmlns:"; the rest is the prefix.
      if (name.starts_with("xmlns:")) scope.prefixes.emplace_back(name.substr(6), attribute.value());
    }
    return scope;
  }

  // Walks from the inner scope outwards, so a prefix declared again deeper hides the outer one. An
  // empty view means that the name is in no namespace; an empty optional means that the prefix is
  // not declared, which Resolve turns into an error.
  static std::optional<std::string_view> Lookup(Scope const& scope, std::string_view prefix) {
    // The XML standard binds this prefix, so it needs no declaration.
    if (prefix == "xml") return kXmlNamespace;
    for (auto const* s = &scope; s; s = s->parent) {
      for (auto const& [declared, ns] : s->prefixes) {
        if (declared == prefix) return ns;
      }
    }
    if (prefix.empty()) return std::string_view();  // no default namespace declared: the name is in none
    return std::nullopt;
  }

  std::string_view Resolve(Scope const& scope, std::string_view prefix, std::string_view qualifiedName,
                           std::ptrdiff_t offset) const {
    if (auto ns = Lookup(scope, prefix)) return *ns;
    Fail(offset, "the namespace prefix '" + std::string(prefix) + "' of '" + std::string(qualifiedName) +
                     "' is not declared (add xmlns:" + std::string(prefix) + "=\"...\")");
  }

  // The message for an element outside the vocabulary, with a hint when only its
  // namespace is wrong.
  static std::string UnknownElement(std::string_view qualifiedName, std::string_view ns, std::string_view local) {
    std::string message = "unknown element '" + std::string(qualifiedName) + "'";
    // The hint is given only for a local name that the vocabulary knows: Button without an xmlns
    // gets it, a misspelt Buton does not.
    if (ns == kPresentationNamespace || !(FindKind(local) || local == "DataTemplate")) return message;
    if (ns.empty()) {
      return message + ": it is in no namespace; declare xmlns=\"" + std::string(kPresentationNamespace) + "\"";
    }
    return message + ": its namespace '" + std::string(ns) + "' is not the XAML presentation namespace";
  }

  bool IsIgnorable(std::string_view ns) const {
    return std::find(m_ignorable.begin(), m_ignorable.end(), ns) != m_ignorable.end();
  }

  // Any prefix bound to the compatibility namespace works, not just mc. m_ignorable stores
  // namespaces instead of prefixes, so an inner element that binds another prefix to the same
  // namespace is ignored as well.
  void ReadIgnorable(pugi::xml_node root, Scope const& scope) {
    for (auto attribute : root.attributes()) {
      auto name = SplitName(attribute.name());
      if (name.prefix.empty() || IsNamespaceDeclaration(attribute.name()) || name.local != "Ignorable") continue;
      auto offset = AttributeOffset(root, attribute);
      if (Resolve(scope, name.prefix, attribute.name(), offset) != kCompatibilityNamespace) continue;
      std::string_view list = attribute.value();
      // Splits at white space. Two spaces in a row give an empty piece between them, which is
      // skipped.
      while (!list.empty()) {
        auto space = list.find_first_of(" \t\r\n");
        auto prefix = list.substr(0, space);
        list = space == std::string_view::npos ? std::string_view() : list.substr(space + 1);
        if (prefix.empty()) continue;
        auto declared = Lookup(scope, prefix);
        if (!declared)
          Fail(offset, "mc:Ignorable names the prefix '" + std::string(prefix) + "', which is not declared");
        auto ns = *declared;
        // With these four refused, the later code can test for ignorable names first and never
        // lose a real element or an x:Name that way.
        if (ns.empty() || ns == kPresentationNamespace || ns == kXamlNamespace || ns == kCompatibilityNamespace) {
          Fail(offset, "mc:Ignorable cannot name the prefix '" + std::string(prefix) +
                           "': only design-time namespaces can be ignored");
        }
        m_ignorable.emplace_back(ns);
      }
    }
  }

  // Compiles the attributes, then the children, which come back here through CompileChild. The
  // caller has already settled the kind, the namespace and the scope. The result is complete
  // except for its connection ids.
  ElementNode CompileElement(pugi::xml_node node, Scope const& scope, ElementKind kind, Context context) {
    ElementNode element;
    element.kind = kind;
    auto kindName = std::string(KindName(kind));
    std::unordered_set<std::string_view> seen;

    for (auto attribute = node.first_attribute(); attribute; attribute = attribute.next_attribute()) {
      std::string_view qualifiedName = attribute.name();
      if (IsNamespaceDeclaration(qualifiedName)) continue;
      auto offset = AttributeOffset(node, attribute);
      // pugixml accepts repeated attributes, so they are caught here, compared by their full names
      // with the prefix.
      if (!seen.insert(qualifiedName).second) {
        Fail(offset, "the attribute '" + std::string(qualifiedName) + "' is given twice on " + kindName);
      }
      auto name = SplitName(qualifiedName);
      if (!name.prefix.empty()) {
        auto ns = Resolve(scope, name.prefix, qualifiedName, offset);
        // An ignorable attribute is dropped without a look at its local name or value.
        if (IsIgnorable(ns)) continue;
        if (ns == kXamlNamespace && name.local == "Name") {
          CompileName(element, attribute, offset, context);
          continue;
        }
        // Only the form of the class name is checked; no setter is made from it.
        if (ns == kXamlNamespace && name.local == "Class") {
          if (!context.isRoot) Fail(offset, "x:Class is allowed only on the root element");
          if (!markup::IsQualifiedIdentifier(attribute.value())) {
            Fail(offset, "bad value '" + std::string(attribute.value()) +
                             "' for x:Class: expected a type name such as Corvanta.MainPage");
          }
          continue;
        }
        if (ns == kCompatibilityNamespace && name.local == "Ignorable") {
          if (!context.isRoot) Fail(offset, "mc:Ignorable is allowed only on the root element");
          continue;  // read before the root was compiled
        }
        Fail(offset, "unknown attribute '" + std::string(qualifiedName) + "' on " + kindName);
      }
      // In XML an attribute without a prefix is in no namespace, even under a default xmlns, so
      // its name and the element's kind alone decide what it means.
      auto const* info = FindAttribute(name.local, kind);
      if (!info) Fail(offset, "unknown attribute '" + std::string(qualifiedName) + "' on " + kindName);
      CompileAttribute(element, *info, attribute, offset, context, kindName);
    }

    for (auto child : node.children()) {
      if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
        Fail(TextOffset(child), TextNotAllowed(kind));
      }
      if (child.type() == pugi::node_element) CompileChild(child, scope, element, context);
    }
    return element;
  }

  static std::string TextNotAllowed(ElementKind kind) {
    switch (kind) {
      case ElementKind::Button:
        return "text is not allowed inside Button; its text is its Content attribute";
      case ElementKind::TextBlock:
        return "text is not allowed inside TextBlock; its text is its Text attribute";
      default:
        return "text is not allowed inside " + std::string(KindName(kind)) + "; show text with a TextBlock";
    }
  }

  void CompileName(ElementNode& element, pugi::xml_attribute attribute, std::ptrdiff_t offset, Context context) {
    std::string_view value = attribute.value();
    if (!markup::IsIdentifier(value)) {
      Fail(offset, "bad value '" + std::string(value) + "' for x:Name on " + std::string(KindName(element.kind)) +
                       ": expected a name of letters, digits and '_' that does not start with a digit");
    }
    // emplace leaves an existing entry alone, so on a clash existing->second is still the line of
    // the first use.
    auto [existing, added] = context.names->emplace(std::string(value), LineAt(offset));
    if (!added) {
      Fail(offset, "the name '" + std::string(value) + "' is already used on line " + to_hstring(existing->second));
    }
    Setter setter;
    setter.property = Property::Name;
    setter.text = hstring(value);
    element.setters.push_back(std::move(setter));
    // A name alone is enough for a Connect call. An element with both a name and an event is still
    // one point with one id.
    element.isConnectionPoint = true;
  }

  // The order of the checks decides the message: a malformed value first, then a binding outside a
  // template, then a binding on an attribute that takes none. CheckValue sees literals only, as
  // the text of a binding is the name of an item property.
  void CompileAttribute(ElementNode& element, AttributeInfo const& info, pugi::xml_attribute attribute,
                        std::ptrdiff_t offset, Context context, std::string const& kindName) {
    std::string where = std::string(info.name) + " on " + kindName;
    auto value = markup::ParseAttributeValue(attribute.value());
    if (!value.error.empty()) Fail(offset, where + ": " + value.error);
    if (value.isBinding) {
      if (!context.inTemplate) {
        Fail(offset, "bindings are only allowed inside an item template (" + where + " is '" +
                         std::string(attribute.value()) + "')");
      }
      if (info.rule != ValueRule::Text) {
        Fail(offset, where + " cannot be bound; {Binding} sets only Text, Content, Source and Tag");
      }
    } else if (auto expected = CheckValue(info, value.text); !expected.empty()) {
      Fail(offset, "bad value '" + value.text + "' for " + where + ": expected " + expected);
    }

    // The handler's name is checked but not kept; Connect later gets the id and the element.
    if (info.rule == ValueRule::Event) element.isConnectionPoint = true;
    // Event attributes have no property either, so they leave the flag above but no setter.
    if (info.property == Property::None) return;
    Setter setter;
    setter.property = info.property;
    setter.bound = value.isBinding;
    setter.text = std::move(value.text);
    // One box serves every element built from this node. A bound value depends on the item, so
    // ApplySetters fetches it at build time.
    if (!setter.bound && (info.property == Property::Tag || info.property == Property::Content)) {
      setter.boxed = box_value(setter.text);
    }
    // CheckValue has already limited the text to True or False, and this attribute cannot be
    // bound, so anything but True means False.
    if (info.property == Property::IsItemClickEnabled) setter.flag = setter.text == "True";
    if (info.property == Property::Orientation && setter.text == "Horizontal") {
      setter.orientation = PanelOrientation::Horizontal;
    }
    element.setters.push_back(std::move(setter));
  }

  // Sorts a child before compiling it: first ignorable elements, then property elements, then the
  // vocabulary. Whether the parent may hold it is settled before its own attributes and children
  // are looked at.
  void CompileChild(pugi::xml_node node, Scope const& parentScope, ElementNode& parent, Context context) {
    Scope scope = MakeScope(node, &parentScope);
    std::string qualifiedName = node.name();
    auto name = SplitName(qualifiedName);
    auto offset = ElementOffset(node);
    auto ns = Resolve(scope, name.prefix, qualifiedName, offset);
    // The element goes with all that it holds, so nothing inside it is checked, named or numbered.
    if (IsIgnorable(ns)) return;
    if (ns != kPresentationNamespace) Fail(offset, UnknownElement(qualifiedName, ns, name.local));
    auto parentName = std::string(KindName(parent.kind));

    // A dot marks a property element. This must come before FindKind, which knows no dotted names
    // and would make ListView.ItemTemplate an unknown element.
    if (name.local.find('.') != std::string_view::npos) {
      if (name.local != "ListView.ItemTemplate") Fail(offset, "unknown property element '" + qualifiedName + "'");
      if (parent.kind != ElementKind::ListView) {
        Fail(offset, qualifiedName + " is allowed only inside a ListView, not inside " + parentName);
      }
      if (parent.itemTemplate) Fail(offset, "the ListView's ItemTemplate is given twice");
      parent.itemTemplate = CompileItemTemplate(node, scope, qualifiedName);
      return;
    }
    if (name.local == "DataTemplate") Fail(offset, "DataTemplate is allowed only inside ListView.ItemTemplate");
    auto kind = FindKind(name.local);
    if (!kind) Fail(offset, "unknown element '" + qualifiedName + "'");
    if (*kind == ElementKind::Page) Fail(offset, "Page is allowed only as the root element");

    // Page and the template holder take one element, Grid and StackPanel take many, and the other
    // kinds take none. BuildElement relies on this when it casts an element with children to
    // Panel.
    switch (parent.kind) {
      case ElementKind::Page:
        if (!parent.children.empty()) {
          Fail(offset, "Page holds one element, its content; put " + qualifiedName +
                           " and the elements before it into a StackPanel or Grid");
        }
        break;
      case ElementKind::Template:
        if (!parent.children.empty()) {
          Fail(offset, "DataTemplate must hold exactly one element; put " + qualifiedName +
                           " and the elements before it into a StackPanel or Grid");
        }
        break;
      case ElementKind::Grid:
      case ElementKind::StackPanel:
        break;
      case ElementKind::Button:
        Fail(offset, "Button cannot hold elements (" + qualifiedName + "); its content is its Content attribute");
      case ElementKind::ListView:
        Fail(offset, "ListView cannot hold " + qualifiedName +
                         "; its items come from code and their look from ListView.ItemTemplate");
      case ElementKind::TextBlock:
      case ElementKind::Image:
        Fail(offset, parentName + " cannot hold elements (" + qualifiedName + ")");
    }
    // This call's own copy is changed; from here down x:Class and mc:Ignorable are errors.
    context.isRoot = false;
    parent.children.push_back(CompileElement(node, scope, *kind, context));
  }

  // An element that takes no attributes but namespace declarations and ignorable ones.
  void CheckNoAttributes(pugi::xml_node node, Scope const& scope, std::string_view what) const {
    for (auto attribute : node.attributes()) {
      if (IsNamespaceDeclaration(attribute.name())) continue;
      auto offset = AttributeOffset(node, attribute);
      auto name = SplitName(attribute.name());
      if (!name.prefix.empty() && IsIgnorable(Resolve(scope, name.prefix, attribute.name(), offset))) continue;
      // x:Name ends here too, so neither a DataTemplate nor its property element can be named.
      Fail(offset, "unknown attribute '" + std::string(attribute.name()) + "' on " + std::string(what));
    }
  }

  // Returns the element inside the DataTemplate, not the DataTemplate itself. The result is never
  // null, because each way without one throws; callers use a set pointer as the sign of a second
  // template.
  std::shared_ptr<ElementNode> CompileItemTemplate(pugi::xml_node node, Scope const& scope,
                                                   std::string const& qualifiedName) {
    CheckNoAttributes(node, scope, qualifiedName);
    std::shared_ptr<ElementNode> result;
    for (auto child : node.children()) {
      if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
        Fail(TextOffset(child), "text is not allowed inside " + qualifiedName + "; it holds a DataTemplate");
      }
      if (child.type() != pugi::node_element) continue;
      Scope childScope = MakeScope(child, &scope);
      auto name = SplitName(child.name());
      auto offset = ElementOffset(child);
      auto ns = Resolve(childScope, name.prefix, child.name(), offset);
      if (IsIgnorable(ns)) continue;
      if (ns != kPresentationNamespace || name.local != "DataTemplate") {
        Fail(offset, qualifiedName + " must hold a DataTemplate, not " + std::string(child.name()));
      }
      if (result) Fail(offset, qualifiedName + " must hold exactly one DataTemplate");
      result = CompileDataTemplate(child, childScope);
    }
    if (!result) Fail(ElementOffset(node), qualifiedName + " must hold a DataTemplate");
    return result;
  }

  std::shared_ptr<ElementNode> CompileDataTemplate(pugi::xml_node node, Scope const& scope) {
    CheckNoAttributes(node, scope, "DataTemplate");
    // A template is a namescope of its own: its names repeat in every presentation.
    Namescope names;
    Context context{true, false, &names};
    // Acts as the parent, so that CompileChild's rules apply here as well, the limit to one
    // element among them.
    ElementNode holder;
    holder.kind = ElementKind::Template;
    for (auto child : node.children()) {
      if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
        Fail(TextOffset(child), "text is not allowed inside DataTemplate; show text with a TextBlock");
      }
      if (child.type() == pugi::node_element) CompileChild(child, scope, holder, context);
    }
    if (holder.children.empty()) Fail(ElementOffset(node), "DataTemplate must hold exactly one element");
    // Only the element is kept and the holder is dropped. It is shared because the list's template
    // factory goes on using it after the load.
    return std::make_shared<ElementNode>(std::move(holder.children.front()));
  }

  // Points outside templates first, then those inside templates, each in document order.
  static void AssignConnectionIds(ElementNode& root) {
    // Connect receives these ids, so a change of order changes which element each id means. Take a
    // panel with a named ListView, whose template has a named TextBlock, followed by a Button with
    // Click: the first pass gives ListView 1 and Button 2, the second gives TextBlock 3.
    std::int32_t next = 1;
    NumberPoints(root, next, false, false);
    NumberPoints(root, next, true, false);
  }

  // An element is numbered only in the pass that matches where it is. The first pass never enters
  // a template; the second walks the outer elements again just to reach the lists among them.
  // `next` is a reference, so the second pass goes on where the first stopped.
  static void NumberPoints(ElementNode& element, std::int32_t& next, bool templates, bool inTemplate) {
    if (element.isConnectionPoint && templates == inTemplate) element.connectionId = next++;
    if (element.itemTemplate && templates) NumberPoints(*element.itemTemplate, next, templates, true);
    for (auto& child : element.children) NumberPoints(child, next, templates, inTemplate);
  }

  std::string m_fileName;
  std::vector<std::ptrdiff_t> m_lineBreaks;
  // Views into the parsed document, which must stay alive while the compiler works.
  std::vector<std::string_view> m_ignorable;
};

// ---------------------------------------------------------------------------------------
// Building element trees from compiled markup.

struct PendingConnection {
  std::int32_t id;
  std::shared_ptr<Object> target;
};

// What one build needs besides the nodes. `pending` is set inside templates and `connector` is
// used outside them, where it may be null. The raw pointers are borrowed for a single build;
// `component` is weak and is passed on to nested templates.
struct BuildContext {
  std::weak_ptr<Object> component;                    // what templates made here report to
  IBindingSource const* source = nullptr;             // the item, inside a template
  IComponentConnector* connector = nullptr;           // outside templates: connects as each element is made
  std::vector<PendingConnection>* pending = nullptr;  // inside: connects once the presentation is built
};

// Page is not made here, since the component given to LoadComponent is the page itself, and a
// Template gives way to its one element during compiling. Reaching the throw means that a caller
// broke one of these rules.
std::shared_ptr<FrameworkElement> MakeElement(ElementKind kind) {
  switch (kind) {
    case ElementKind::Grid:
      return make_self<Grid>();
    case ElementKind::StackPanel:
      return make_self<StackPanel>();
    case ElementKind::TextBlock:
      return make_self<TextBlock>();
    case ElementKind::Button:
      return make_self<Button>();
    case ElementKind::ListView:
      return make_self<ListView>();
    case ElementKind::Image:
      return make_self<Image>();
    case ElementKind::Page:
    case ElementKind::Template:
      break;
  }
  throw hresult_error(E_UNEXPECTED, "the markup loader was asked to make a " + std::string(KindName(kind)));
}

// An item that is no binding source gives an empty object for each bound property, not an error.
IInspectable BoundValue(BuildContext const& context, Setter const& setter) {
  return context.source ? context.source->GetBindingValue(setter.text) : IInspectable();
}

// The compiler allows each property only on the kinds that have it, so the casts hold.
void ApplySetters(FrameworkElement& element, ElementNode const& node, BuildContext const& context) {
  for (auto const& setter : node.setters) {
    switch (setter.property) {
      case Property::None:
        break;
      case Property::Name:
        element.Name(setter.text);
        break;
      case Property::Tag:
        // A bound Tag keeps the item's value as an object, while Text, Content and Source turn it
        // into text first.
        element.Tag(setter.bound ? BoundValue(context, setter) : setter.boxed);
        break;
      case Property::Text:
        static_cast<TextBlock&>(element).Text(setter.bound ? markup::BoundValueText(BoundValue(context, setter))
                                                           : setter.text);
        break;
      case Property::Content:
        static_cast<ContentControl&>(element).Content(
            setter.bound ? box_value(markup::BoundValueText(BoundValue(context, setter))) : setter.boxed);
        break;
      case Property::Source:
        static_cast<Image&>(element).Source(setter.bound ? markup::BoundValueText(BoundValue(context, setter))
                                                         : setter.text);
        break;
      case Property::IsItemClickEnabled:
        static_cast<ListViewBase&>(element).IsItemClickEnabled(setter.flag);
        break;
      case Property::Orientation:
        static_cast<StackPanel&>(element).Orientation(setter.orientation);
        break;
    }
  }
}

// Inside a template the call is put off, outside it happens at once. A component without
// IComponentConnector gets no calls, and the load goes on.
void ConnectPoint(BuildContext const& context, std::int32_t id, std::shared_ptr<Object> target) {
  if (context.pending) {
    context.pending->push_back({id, std::move(target)});
  } else if (context.connector) {
    context.connector->Connect(id, IInspectable(std::move(target)));
  }
}

// Declared ahead because the two functions need each other: BuildElement makes a factory for a
// list's template, and the factory builds with BuildElement. A list inside a template thus gets a
// factory of its own in each presentation.
DataTemplate::Factory MakeTemplateFactory(std::shared_ptr<ElementNode const> root, std::weak_ptr<Object> component);

// The setters come first, so Connect gets an element whose own properties are set. Outside
// templates its children do not exist yet at that moment, and a child is connected before it joins
// its panel. Going from parent to children matches the order in which NumberPoints gives out ids.
std::shared_ptr<UIElement> BuildElement(ElementNode const& node, BuildContext const& context) {
  auto element = MakeElement(node.kind);
  ApplySetters(*element, node, context);
  if (node.itemTemplate) {
    static_cast<ItemsControl&>(*element).ItemTemplate(
        make_self<DataTemplate>(MakeTemplateFactory(node.itemTemplate, context.component)));
  }
  if (node.connectionId != 0) ConnectPoint(context, node.connectionId, element);
  if (!node.children.empty()) {
    // Only Grid and StackPanel nodes reach this line with children, so the cast holds.
    auto& panel = static_cast<Panel&>(*element);
    for (auto const& child : node.children) panel.AppendChild(BuildElement(child, context));
  }
  return element;
}

// The factory holds the page weakly: the page owns the list that owns the template.
DataTemplate::Factory MakeTemplateFactory(std::shared_ptr<ElementNode const> root, std::weak_ptr<Object> component) {
  return [root = std::move(root), component = std::move(component)](IInspectable const& item) {
    std::vector<PendingConnection> pending;
    BuildContext context;
    context.component = component;
    // Null when the item is empty or no binding source; BoundValue then gives empty values. The
    // raw pointer is valid for this call, while `item` holds the object.
    context.source = dynamic_cast<IBindingSource const*>(item.get_abi().get());
    context.pending = &pending;
    auto presentation = BuildElement(*root, context);
    if (pending.empty()) return presentation;
    // The strong reference keeps the page alive during the Connect calls. If the page is already
    // gone, lock gives null, dynamic_cast passes the null on, and the presentation is returned
    // unconnected.
    auto page = component.lock();
    auto* connector = dynamic_cast<IComponentConnector*>(page.get());
    if (!connector) return presentation;
    // Runs after the whole presentation is built, so the page's code finds each element with its
    // properties, its children and its parent panel in place.
    for (auto& connection : pending) connector->Connect(connection.id, IInspectable(std::move(connection.target)));
    return presentation;
  };
}

std::string ReadMarkupFile(std::filesystem::path const& file) {
  std::error_code error;
  // The error_code form does not throw; a query that fails returns false and ends in the same
  // error as a missing file.
  if (!std::filesystem::exists(file, error)) {
    throw hresult_error(E_FILE_NOT_FOUND, "cannot load the page markup: " + file.string() + " does not exist");
  }
  // Tested separately because some platforms let a stream open a folder and fail only when it is
  // read.
  if (std::filesystem::is_directory(file, error)) {
    throw hresult_error(E_FILE_NOT_FOUND, "cannot load the page markup: " + file.string() + " is a folder, not a file");
  }
  // Binary mode keeps every byte, so the offsets that pugixml reports fit the table of line
  // breaks.
  std::ifstream stream(file, std::ios::binary);
  std::string text;
  if (stream) text.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
  // Reaching the end of the file does not set bad(), so a normal read passes. An empty file passes
  // too and is refused later, as markup without a root.
  if (!stream.is_open() || stream.bad()) {
    throw hresult_error(E_FILE_NOT_FOUND, "cannot load the page markup: " + file.string() + " cannot be read");
  }
  return text;
}

}  // namespace

void MarkupLoader::LoadComponent(IInspectable const& component, std::filesystem::path const& file) {
  if (!component) throw hresult_error(E_POINTER, "cannot load the page markup " + file.string() + " into a null page");
  auto* control = get_self<UserControl>(component);
  if (!control) {
    throw hresult_error(
        E_NOINTERFACE, "cannot load the page markup " + file.string() + ": the component is not a Page or UserControl");
  }
  // Comes before the file is read, so a call on the wrong thread does no work and changes nothing.
  control->CheckAccess();

  auto text = ReadMarkupFile(file);
  // Made before parsing, so that a parse error can be reported with its line as well.
  MarkupCompiler compiler(file.string(), text);
  pugi::xml_document document;
  // load_buffer parses a copy of its own, so `text` stays as it was read.
  auto parsed = document.load_buffer(text.data(), text.size());
  if (!parsed) compiler.Fail(parsed.offset, parsed.description());
  // Markup errors end here at the latest, with the component still untouched.
  ElementNode page = compiler.CompileDocument(document);

  BuildContext context;
  context.component = component.get_abi();
  context.connector = dynamic_cast<IComponentConnector*>(component.get_abi().get());
  // The component stands for the Page element, so the root's setters, which can only be Name and
  // Tag, go straight to it.
  ApplySetters(*control, page, context);
  // Done before the content is built, which keeps the Connect calls outside templates in the order
  // of their ids.
  if (page.connectionId != 0) ConnectPoint(context, page.connectionId, component.get_abi());
  std::shared_ptr<UIElement> content;
  if (!page.children.empty()) content = BuildElement(page.children.front(), context);
  // Set last: if building or a Connect call throws, the control keeps its former content, though
  // the root's setters have already been applied. A Page without an element sets null content.
  control->Content(std::move(content));
}

}  // namespace winrt::impl
