#include "Button.h"

namespace winrt::impl {

Windows::Foundation::IInspectable ContentControl::Content() const {
  CheckAccess();
  return m_content;
}

void ContentControl::Content(Windows::Foundation::IInspectable value) {
  CheckAccess();
  // A control inside itself would be drawn forever and never freed.
  if (value.get_abi().get() == this) throw hresult_error(E_INVALIDARG, "a control cannot be its own content");
  m_content = std::move(value);
}

void ContentControl::AppendVisualChildren(std::vector<std::shared_ptr<UIElement>>& children) const {
  CheckAccess();
  // Content that is no element (a button's caption) is drawn by the control itself.
  if (auto element = std::dynamic_pointer_cast<UIElement>(m_content.get_abi())) children.push_back(std::move(element));
}

event_token ButtonBase::Click(Windows::UI::Xaml::RoutedEventHandler handler) {
  CheckAccess();
  return m_click.add(std::move(handler));
}

void ButtonBase::Click(event_token token) {
  CheckAccess();
  m_click.remove(token);
}

void ButtonBase::RaiseClick() {
  CheckAccess();
  Windows::Foundation::IInspectable const sender(get_strong_object());
  Windows::UI::Xaml::RoutedEventArgs const args(sender);
  m_click(sender, args);
}

}  // namespace winrt::impl

namespace winrt::Windows::UI::Xaml::Controls {

Button::Button() : ButtonBase(make_self<impl::Button>()) {}

}  // namespace winrt::Windows::UI::Xaml::Controls
