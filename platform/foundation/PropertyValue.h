/*
 * Wraps plain values in runtime objects so that they travel as handles, and takes them out again
 * by exact type. The box_value overloads choose the stored type, and unboxing looks for a
 * BoxedValue of precisely that type, so nothing is converted: a boxed int32 does not open as a
 * uint32.
 */
#pragma once
// Boxing: a value carried as an object (an element's Tag, a list item's bound field).
// unbox_value fails with E_NOINTERFACE when the object does not hold that type.

#include <cstdint>
#include <optional>

#include "IInspectable.h"

namespace winrt::impl {

template <class T>
class BoxedValue final : public Object {
 public:
  explicit BoxedValue(T value) : m_value(std::move(value)) {}
  T const& Value() const noexcept { return m_value; }

 private:
  T m_value;
};

}  // namespace winrt::impl

namespace winrt {

template <class T>
struct boxed_type {
  using type = T;
};
// Text given as a character pointer is boxed as hstring, so that is the type to ask for when
// unboxing.
template <>
struct boxed_type<char const*> {
  using type = hstring;
};

inline Windows::Foundation::IInspectable box_value(std::int32_t value) {
  return Windows::Foundation::IInspectable(make_self<impl::BoxedValue<std::int32_t>>(value));
}
inline Windows::Foundation::IInspectable box_value(std::uint32_t value) {
  return Windows::Foundation::IInspectable(make_self<impl::BoxedValue<std::uint32_t>>(value));
}
inline Windows::Foundation::IInspectable box_value(bool value) {
  return Windows::Foundation::IInspectable(make_self<impl::BoxedValue<bool>>(value));
}
inline Windows::Foundation::IInspectable box_value(hstring value) {
  return Windows::Foundation::IInspectable(make_self<impl::BoxedValue<hstring>>(std::move(value)));
}
// Without this overload a literal would be boxed as a bool, because C++ prefers the built-in
// pointer-to-bool conversion to building a string.
inline Windows::Foundation::IInspectable box_value(char const* value) { return box_value(hstring(value)); }

template <class T>
T unbox_value(Windows::Foundation::IInspectable const& value) {
  if (!value) throw hresult_error(E_POINTER, "cannot unbox a null object");
  auto* boxed = get_self<impl::BoxedValue<T>>(value);
  if (!boxed)
    throw hresult_error(E_NOINTERFACE, "invalid cast: the object does not hold a value of the requested type");
  // Returns a copy, so the result may outlive the box.
  return boxed->Value();
}

// A null handle and a wrong type both give an empty result, so a caller who must tell them apart
// needs unbox_value.
template <class T>
std::optional<T> try_unbox_value(Windows::Foundation::IInspectable const& value) noexcept {
  if (auto* boxed = get_self<impl::BoxedValue<T>>(value)) return boxed->Value();
  return std::nullopt;
}

}  // namespace winrt
