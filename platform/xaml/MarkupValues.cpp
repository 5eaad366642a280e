/*
 * Attribute text is read here in two stages: ParseAttributeValue separates literal text from a
 * brace expression, and ParseBinding then reduces a Binding expression to one item property name
 * that IsIdentifier accepts. Bad input is reported through the result, as false, an empty optional
 * or a filled error field, so a caller can go on checking. BoundValueText does the opposite job
 * and turns a boxed value into text.
 */
#include "MarkupValues.h"
#include "../foundation/Strings.h"

#include <array>
#include <charconv>
#include <cstdint>

#include "../foundation/PropertyValue.h"

namespace winrt::impl::markup {

namespace {

constexpr bool IsAsciiLetter(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool IsAsciiDigit(char c) noexcept { return c >= '0' && c <= '9'; }
constexpr bool IsSpace(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view Trim(std::string_view text) noexcept {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

// A failed result has isBinding false and an empty text, which looks like an empty literal, so
// callers must test error first.
AttributeValue Error(std::string message) { return {false, {}, std::move(message)}; }

AttributeValue ParseBinding(std::string_view expression, std::string_view arguments) {
  arguments = Trim(arguments);
  if (arguments.empty()) {
    return Error("'" + std::string(expression) +
                 "' names no item property; write {Binding name} with the property to show");
  }
  std::string_view path = arguments;
  // The prefix counts as the keyword only when '=' follows it. "Path = Title" gives "Title", while
  // "Pathway" has no '=' and stays whole as a property name of its own.
  if (path.starts_with("Path")) {
    auto rest = Trim(path.substr(4));
    if (rest.starts_with('=')) path = Trim(rest.substr(1));
  }
  if (!IsIdentifier(path)) {
    return Error("'" + std::string(expression) +
                 "' is not supported; an item template binds one item property by name: {Binding name}");
  }
  return {true, std::string(path), {}};
}

}  // namespace

bool IsIdentifier(std::string_view text) noexcept {
  if (text.empty() || !(IsAsciiLetter(text.front()) || text.front() == '_')) return false;
  for (char c : text) {
    if (!(IsAsciiLetter(c) || IsAsciiDigit(c) || c == '_')) return false;
  }
  return true;
}

bool IsQualifiedIdentifier(std::string_view text) noexcept {
  for (;;) {
    auto dot = text.find('.');
    // When no dot is left, find returns npos and substr takes the whole remainder. A trailing dot
    // as in "A." leaves an empty last part, which IsIdentifier rejects.
    if (!IsIdentifier(text.substr(0, dot))) return false;
    if (dot == std::string_view::npos) return true;
    text.remove_prefix(dot + 1);
  }
}

std::optional<double> ParseNumber(std::string_view text) noexcept {
  // from_chars also reads "inf", "nan" and hexadecimal forms, which markup never means.
  if (text.empty()) return std::nullopt;
  for (char c : text) {
    if (!(IsAsciiDigit(c) || c == '.' || c == '-')) return std::nullopt;
  }
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be consumed: "1-2" passes the character filter, but from_chars stops at
  // the second '-', so it is refused. A value out of range for double sets ec and is refused too.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool IsThickness(std::string_view text) noexcept {
  int count = 0;
  text = Trim(text);
  while (!text.empty()) {
    std::size_t length = 0;
    while (length < text.size() && text[length] != ',' && !IsSpace(text[length])) ++length;
    // An empty part fails here, as between the commas of "1,,2", so every pass that continues has
    // consumed at least one character and the loop ends. For "12,0" the first pass counts 12 and
    // drops the comma, and the second counts 0, giving two.
    if (!ParseNumber(text.substr(0, length))) return false;
    ++count;
    text = Trim(text.substr(length));
    if (text.starts_with(',')) {
      text = Trim(text.substr(1));
      if (text.empty()) return false;  // "4," leaves a part out
    }
  }
  return count == 1 || count == 2 || count == 4;
}

AttributeValue ParseAttributeValue(std::string_view raw) {
  if (!raw.starts_with('{')) return {false, std::string(raw), {}};
  // This test must precede the extension parsing, or the escape would be read as an extension
  // without a name. "{}{a}" yields the literal "{a}".
  if (raw.starts_with("{}")) return {false, std::string(raw.substr(2)), {}};
  auto expression = Trim(raw);
  if (!expression.ends_with('}')) {
    return Error("the markup extension '" + std::string(raw) + "' is not closed with '}'");
  }
  // The text starts with '{' and ends with '}', so it has at least two characters and the
  // subtraction cannot wrap.
  auto inner = Trim(expression.substr(1, expression.size() - 2));
  std::size_t nameLength = 0;
  while (nameLength < inner.size() && !IsSpace(inner[nameLength]) && inner[nameLength] != ',') ++nameLength;
  auto name = inner.substr(0, nameLength);
  if (name == "Binding") return ParseBinding(expression, inner.substr(nameLength));
  if (name == "x:Bind") {
    return Error("compiled bindings are not supported ('" + std::string(expression) +
                 "'); inside an item template write {Binding name}");
  }
  if (name.empty()) return Error("the markup extension '" + std::string(expression) + "' has no name");
  return Error("unknown markup extension '" + std::string(name) + "' in '" + std::string(expression) +
               "'; write {} first for a text that starts with '{'");
}

hstring BoundValueText(Windows::Foundation::IInspectable const& value) {
  if (!value) return {};
  if (auto text = try_unbox_value<hstring>(value)) return *text;
  if (auto number = try_unbox_value<std::int32_t>(value)) return to_hstring(*number);
  if (auto number = try_unbox_value<std::uint32_t>(value)) return to_hstring(*number);
  if (auto flag = try_unbox_value<bool>(value)) return *flag ? "True" : "False";
  // A value of another type is no error; it simply shows as empty text.
  return {};
}

}  // namespace winrt::impl::markup
