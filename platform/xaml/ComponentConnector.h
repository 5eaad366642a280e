#pragma once
// IComponentConnector: how the markup loader hands a component (a page) the elements it
// creates at connection points, numbered 1, 2, ... (see MarkupLoader.h).
// IComponentConnector2: the binding connector of a connection point, if any.

#include <cstdint>

#include "../foundation/IInspectable.h"

namespace winrt::Windows::UI::Xaml::Markup {
class IComponentConnector;
}

namespace winrt::impl {

class IComponentConnector {
 public:
  virtual ~IComponentConnector() = default;
  virtual void Connect(std::int32_t connectionId, Windows::Foundation::IInspectable const& target) = 0;
};

class IComponentConnector2 {
 public:
  virtual ~IComponentConnector2() = default;
  virtual Windows::UI::Xaml::Markup::IComponentConnector GetBindingConnector(
      std::int32_t connectionId, Windows::Foundation::IInspectable const& target) = 0;
};

}  // namespace winrt::impl

namespace winrt::Windows::UI::Xaml::Markup {

class IComponentConnector : public Foundation::IInspectable {
 public:
  using implementation_type = impl::IComponentConnector;
  using IInspectable::IInspectable;
  void Connect(std::int32_t connectionId, Foundation::IInspectable const& target) const {
    self<impl::IComponentConnector>().Connect(connectionId, target);
  }
};

}  // namespace winrt::Windows::UI::Xaml::Markup
