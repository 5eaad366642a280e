/*
 * Guards the picture's location with a UI-thread check on both read and write; the public
 * constructor supplies the implementation object.
 */
#include "Image.h"

namespace winrt::impl {

hstring Image::Source() const {
  CheckAccess();
  return m_source;
}

void Image::Source(hstring value) {
  CheckAccess();
  m_source = std::move(value);
}

}  // namespace winrt::impl

namespace winrt::Windows::UI::Xaml::Controls {

Image::Image() : FrameworkElement(make_self<impl::Image>()) {}

}  // namespace winrt::Windows::UI::Xaml::Controls
