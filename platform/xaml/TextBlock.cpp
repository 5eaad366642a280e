/*
 * Holds a text block's string behind the handle class that forwards here; both accessors run
 * CheckAccess before they touch it.
 */
#include "TextBlock.h"

namespace winrt::impl {

hstring TextBlock::Text() const {
  CheckAccess();
  return m_text;
}

void TextBlock::Text(hstring value) {
  CheckAccess();
  m_text = std::move(value);
}

}  // namespace winrt::impl

namespace winrt::Windows::UI::Xaml::Controls {

TextBlock::TextBlock() : FrameworkElement(make_self<impl::TextBlock>()) {}

}  // namespace winrt::Windows::UI::Xaml::Controls
