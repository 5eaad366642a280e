#pragma once
// IBindingSource: how an item template's {Binding name} reads a property of a list
// item, by name, as a boxed value (a boxed hstring or int32, or null for an absent
// value). An item that is no binding source binds nothing.

#include <string_view>

#include "../foundation/IInspectable.h"

namespace winrt::impl {

class IBindingSource {
 public:
  virtual ~IBindingSource() = default;
  // Null when the item has no such property or its value is absent.
  virtual Windows::Foundation::IInspectable GetBindingValue(std::string_view property) const = 0;
};

}  // namespace winrt::impl
