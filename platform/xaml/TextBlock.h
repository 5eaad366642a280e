#pragma once
// TextBlock: a line (or lines) of text.

#include "FrameworkElement.h"

namespace winrt::impl {

class TextBlock final : public FrameworkElement {
 public:
  hstring Text() const;
  void Text(hstring value);

 private:
  hstring m_text;
};

}  // namespace winrt::impl

namespace winrt::Windows::UI::Xaml::Controls {

class TextBlock : public FrameworkElement {
 public:
  using implementation_type = impl::TextBlock;
  using FrameworkElement::FrameworkElement;
  // A new text block. REQUIRES: the UI thread.
  TextBlock();

  hstring Text() const { return self<impl::TextBlock>().Text(); }
  void Text(hstring const& value) const { self<impl::TextBlock>().Text(value); }
};

}  // namespace winrt::Windows::UI::Xaml::Controls
