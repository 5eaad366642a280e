/*
 * Reads a notification's XML and texts on the calling thread and passes them as one record to the
 * current center.
 */
#include "ToastNotifier.h"

#include <thread>

#include "ToastCenter.h"

namespace winrt::impl {

void ToastNotifier::Show(Windows::UI::Notifications::ToastNotification const& notification) const {
  auto* const toast = get_self<impl::ToastNotification>(notification);
  if (!toast) throw hresult_error(E_INVALIDARG, "ToastNotifier::Show needs a toast notification, not a null one");
  auto* const content = get_self<impl::XmlDocument>(toast->Content());
  // The notification's constructor refused a null document, so content needs no check.
  ToastRecord record{content->GetXml(), content->InnerTextsOf("text"), std::this_thread::get_id()};
  if (auto const center = ToastCenter::Current()) center->Show(std::move(record));
}

}  // namespace winrt::impl
