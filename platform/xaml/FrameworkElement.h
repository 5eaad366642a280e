#pragma once
// FrameworkElement: an element with a name (x:Name in markup) and a Tag, the object an
// application attaches to an element (an install button's catalogue id).

#include "../foundation/Event.h"
#include "DependencyObject.h"

namespace winrt::impl {

class FrameworkElement : public UIElement {
 public:
  hstring Name() const;
  void Name(hstring value);
  Windows::Foundation::IInspectable Tag() const;
  void Tag(Windows::Foundation::IInspectable value);

 private:
  hstring m_name;
  Windows::Foundation::IInspectable m_tag;
};

}  // namespace winrt::impl

namespace winrt::Windows::UI::Xaml {

class RoutedEventArgs {
 public:
  RoutedEventArgs() = default;
  explicit RoutedEventArgs(Foundation::IInspectable originalSource) : m_source(std::move(originalSource)) {}
  Foundation::IInspectable OriginalSource() const { return m_source; }

 private:
  Foundation::IInspectable m_source;
};

using RoutedEventHandler = delegate<Foundation::IInspectable const&, RoutedEventArgs const&>;

class FrameworkElement : public UIElement {
 public:
  using implementation_type = impl::FrameworkElement;
  using UIElement::UIElement;

  hstring Name() const { return self<impl::FrameworkElement>().Name(); }
  void Name(hstring const& value) const { self<impl::FrameworkElement>().Name(value); }
  Foundation::IInspectable Tag() const { return self<impl::FrameworkElement>().Tag(); }
  void Tag(Foundation::IInspectable const& value) const { self<impl::FrameworkElement>().Tag(value); }
};

}  // namespace winrt::Windows::UI::Xaml
