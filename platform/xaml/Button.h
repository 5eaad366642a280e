#pragma once
// Control, ContentControl, ButtonBase and Button. A button's Click runs its handlers
// on the UI thread with the button as sender; the input layer raises it.

#include "../foundation/Event.h"
#include "FrameworkElement.h"

namespace winrt::impl {

class Control : public FrameworkElement {};

class ContentControl : public Control {
 public:
  Windows::Foundation::IInspectable Content() const;
  void Content(Windows::Foundation::IInspectable value);
  // The content, when it is an element, is drawn inside the control.
  void AppendVisualChildren(std::vector<std::shared_ptr<UIElement>>& children) const override;

 private:
  Windows::Foundation::IInspectable m_content;
};

class ButtonBase : public ContentControl {
 public:
  event_token Click(Windows::UI::Xaml::RoutedEventHandler handler);
  void Click(event_token token);
  // Runs the Click handlers with this button as sender. What a handler raises leaves
  // this call. REQUIRES: the UI thread.
  void RaiseClick();

 private:
  event<Windows::UI::Xaml::RoutedEventHandler> m_click;
};

class Button final : public ButtonBase {};

}  // namespace winrt::impl

namespace winrt::Windows::UI::Xaml::Controls {

class Control : public FrameworkElement {
 public:
  using implementation_type = impl::Control;
  using FrameworkElement::FrameworkElement;
};

class ContentControl : public Control {
 public:
  using implementation_type = impl::ContentControl;
  using Control::Control;
  Foundation::IInspectable Content() const { return self<impl::ContentControl>().Content(); }
  void Content(Foundation::IInspectable const& value) const { self<impl::ContentControl>().Content(value); }
};

namespace Primitives {
class ButtonBase : public ContentControl {
 public:
  using implementation_type = impl::ButtonBase;
  using ContentControl::ContentControl;
  event_token Click(RoutedEventHandler const& handler) const { return self<impl::ButtonBase>().Click(handler); }
  void Click(event_token token) const { self<impl::ButtonBase>().Click(token); }
};
}  // namespace Primitives

class Button : public Primitives::ButtonBase {
 public:
  using implementation_type = impl::Button;
  using ButtonBase::ButtonBase;
  Button();
};

}  // namespace winrt::Windows::UI::Xaml::Controls
