/*
 * A control's single content slot is implemented twice over: the impl class stores the element and
 * calls CheckAccess before touching it, and the handle class converts between handles and shared
 * pointers.
 */
#include "Page.h"

namespace winrt::impl {

std::shared_ptr<UIElement> UserControl::Content() const {
  CheckAccess();
  return m_content;
}

void UserControl::Content(std::shared_ptr<UIElement> value) {
  CheckAccess();
  // A control inside itself would be drawn forever and never freed.
  if (value.get() == this) throw hresult_error(E_INVALIDARG, "a control cannot be its own content");
  m_content = std::move(value);
}

void UserControl::AppendVisualChildren(std::vector<std::shared_ptr<UIElement>>& children) const {
  CheckAccess();
  // Nothing is added for an empty control, so the list gets no null entry from here.
  if (m_content) children.push_back(m_content);
}

}  // namespace winrt::impl

namespace winrt::Windows::UI::Xaml::Controls {

UIElement UserControl::Content() const { return UIElement(self<impl::UserControl>().Content()); }

void UserControl::Content(UIElement const& value) const {
  auto& control = self<impl::UserControl>();
  auto element = std::dynamic_pointer_cast<impl::UIElement>(value.get_abi());
  // The cast yields null both for a null handle and for an object of another type. Only the second
  // is an error; a null handle passes on and clears the content.
  if (value && !element) throw hresult_error(E_NOINTERFACE, "only a UI element can be a control's content");
  control.Content(std::move(element));
}

}  // namespace winrt::Windows::UI::Xaml::Controls
