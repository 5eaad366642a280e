#pragma once
// Records: plain data types whose fields are described once, in a table, so that the JSON
// reader fills them and an item template binds to them from the same description.
//
//   class Book final : public winrt::impl::Record<Book> {
//    public:
//     std::int32_t id = 0;
//     std::optional<winrt::hstring> title;
//     static constexpr std::array Fields{winrt::impl::Field<Book>{"id", &Book::id},
//                                        winrt::impl::Field<Book>{"title", &Book::title}};
//   };
//
// A field is a signed 32-bit integer or a text that may be absent (std::nullopt, which
// JSON null gives and every composed text reads as empty).

#include <cstdint>
#include <optional>
#include <string_view>

#include "../foundation/PropertyValue.h"
#include "../xaml/BindingSource.h"

namespace winrt::impl {

enum class FieldKind { Int32, Text };

template <class T>
struct Field {
  constexpr Field(std::string_view fieldName, std::int32_t T::*member) noexcept
      : name(fieldName), kind(FieldKind::Int32), int32Member(member) {}
  constexpr Field(std::string_view fieldName, std::optional<hstring> T::*member) noexcept
      : name(fieldName), kind(FieldKind::Text), textMember(member) {}

  std::string_view name;
  FieldKind kind;
  std::int32_t T::*int32Member = nullptr;
  std::optional<hstring> T::*textMember = nullptr;
};

// The base of a record type T: a runtime object (so a list can hold it as an item) that
// binds by field name.
template <class T>
class Record : public Object, public IBindingSource {
 public:
  Windows::Foundation::IInspectable GetBindingValue(std::string_view property) const override {
    auto const& self = static_cast<T const&>(*this);
    for (auto const& field : T::Fields) {
      if (field.name != property) continue;
      if (field.kind == FieldKind::Int32) return box_value(self.*field.int32Member);
      auto const& text = self.*field.textMember;
      return text ? box_value(*text) : nullptr;
    }
    return nullptr;
  }
};

}  // namespace winrt::impl
