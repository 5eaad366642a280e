#pragma once
// ToastNotificationManager: hands out the application's toast notifier. Any thread.

#include "ToastNotifier.h"

namespace winrt::Windows::UI::Notifications {

class ToastNotificationManager {
 public:
  ToastNotificationManager() = delete;

  static ToastNotifier CreateToastNotifier();
};

}  // namespace winrt::Windows::UI::Notifications
