#pragma once
// UserControl and Page: a control whose content is an element tree, usually loaded from
// markup. An application page derives from PageT<D>, which gives it typed weak and strong
// references to itself (usable already in its constructor).

#include <memory>

#include "Button.h"

namespace winrt::impl {

class UserControl : public Control {
 public:
  std::shared_ptr<UIElement> Content() const;
  void Content(std::shared_ptr<UIElement> value);
  void AppendVisualChildren(std::vector<std::shared_ptr<UIElement>>& children) const override;

 private:
  std::shared_ptr<UIElement> m_content;
};

class Page : public UserControl {};

}  // namespace winrt::impl

namespace winrt::Windows::UI::Xaml::Controls {

class UserControl : public Control {
 public:
  using implementation_type = impl::UserControl;
  using Control::Control;
  UIElement Content() const;
  void Content(UIElement const& value) const;
};

class Page : public UserControl {
 public:
  using implementation_type = impl::Page;
  using UserControl::UserControl;
};

// The base of an application's page type D.
template <class D>
class PageT : public impl::Page {
 public:
  std::weak_ptr<D> get_weak() const noexcept { return std::static_pointer_cast<D>(get_strong_object()); }
  std::shared_ptr<D> get_strong() const noexcept { return std::static_pointer_cast<D>(get_strong_object()); }
  // This page as a handle. (Qualified: inside this class, Page names the base impl::Page.)
  Controls::Page as_page() const { return Controls::Page(get_strong_object()); }
};

}  // namespace winrt::Windows::UI::Xaml::Controls
