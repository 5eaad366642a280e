#pragma once
// How the markup loader reads attribute values: names, numbers, thicknesses and the
// {Binding name} markup extension, and how a bound value becomes text. Private to the
// loader; every reader is pure, so the loader can check a whole file before it builds.

#include <optional>
#include <string>
#include <string_view>

#include "../foundation/IInspectable.h"

namespace winrt::impl::markup {

// A name as code spells it: a letter or '_', then letters, digits or '_' (ASCII).
bool IsIdentifier(std::string_view text) noexcept;
// Identifiers joined by '.': "Corvanta.MainPage".
bool IsQualifiedIdentifier(std::string_view text) noexcept;

// A decimal number such as "12", "-4" or "0.5" (no exponent-only forms like "inf").
std::optional<double> ParseNumber(std::string_view text) noexcept;
// One, two or four numbers separated by commas or spaces ("8", "12,0", "0 4 0 4").
bool IsThickness(std::string_view text) noexcept;

// An attribute value once its markup extension, if any, is read.
struct AttributeValue {
  bool isBinding = false;
  std::string text;   // the literal text, or the item property a binding reads
  std::string error;  // not empty: why the value cannot be used
};
// "{Binding name}" (or "{Binding Path=name}") is a binding; "{}" starts a literal that
// begins with a brace; any other "{...}" is an error; everything else is literal text.
AttributeValue ParseAttributeValue(std::string_view raw);

// The text a bound value shows: a string as it is, an integer in decimal, a boolean as
// True or False, and nothing for null or for an object that holds no such value.
hstring BoundValueText(Windows::Foundation::IInspectable const& value);

}  // namespace winrt::impl::markup
