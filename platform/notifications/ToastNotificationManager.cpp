/*
 * Each call makes a new notifier, which has no fields of its own.
 */
#include "ToastNotificationManager.h"

namespace winrt::Windows::UI::Notifications {

ToastNotifier ToastNotificationManager::CreateToastNotifier() {
  return ToastNotifier(make_self<impl::ToastNotifier>());
}

}  // namespace winrt::Windows::UI::Notifications
