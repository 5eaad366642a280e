#pragma once
// Image: a picture by its location. The terminal cannot draw pictures, so hosts show
// the location instead.

#include "FrameworkElement.h"

namespace winrt::impl {

class Image final : public FrameworkElement {
 public:
  hstring Source() const;
  void Source(hstring value);

 private:
  hstring m_source;
};

}  // namespace winrt::impl

namespace winrt::Windows::UI::Xaml::Controls {

class Image : public FrameworkElement {
 public:
  using implementation_type = impl::Image;
  using FrameworkElement::FrameworkElement;
  Image();

  hstring Source() const { return self<impl::Image>().Source(); }
  void Source(hstring const& value) const { self<impl::Image>().Source(value); }
};

}  // namespace winrt::Windows::UI::Xaml::Controls
