/*
 * Holds the document of a toast and refuses a null one, so readers of Content need no null check
 * of their own.
 */
#include "ToastNotification.h"

namespace winrt::impl {

ToastNotification::ToastNotification(Windows::Data::Xml::Dom::XmlDocument content) : m_content(std::move(content)) {
  // Tests the member, because the parameter has been moved from.
  if (!m_content) throw hresult_error(E_INVALIDARG, "a toast notification needs an XML document as its content");
}

}  // namespace winrt::impl

namespace winrt::Windows::UI::Notifications {

ToastNotification::ToastNotification(Data::Xml::Dom::XmlDocument const& content)
    : IInspectable(make_self<impl::ToastNotification>(content)) {}

}  // namespace winrt::Windows::UI::Notifications
