/*
 * Runs the stored factory for an item, on the owning thread only.
 */
#include "DataTemplate.h"

#include "../foundation/HresultError.h"

namespace winrt::impl {

DataTemplate::DataTemplate(Factory factory) : m_factory(std::move(factory)) {}

std::shared_ptr<UIElement> DataTemplate::LoadContent(Windows::Foundation::IInspectable const& item) const {
  CheckAccess();
  // Calling an empty std::function would throw std::bad_function_call, which carries no HRESULT.
  if (!m_factory) throw hresult_error(E_POINTER, "the item template has no content to build");
  return m_factory(item);
}

}  // namespace winrt::impl
