/*
 * Stores an element's name and tag; the fields have no lock, so each access first checks that it
 * is on the owning thread.
 */
#include "FrameworkElement.h"

namespace winrt::impl {

hstring FrameworkElement::Name() const {
  CheckAccess();
  return m_name;
}

void FrameworkElement::Name(hstring value) {
  CheckAccess();
  m_name = std::move(value);
}

Windows::Foundation::IInspectable FrameworkElement::Tag() const {
  CheckAccess();
  return m_tag;
}

void FrameworkElement::Tag(Windows::Foundation::IInspectable value) {
  CheckAccess();
  m_tag = std::move(value);
}

}  // namespace winrt::impl
