#pragma once
// ToastNotifier: shows toasts for the application. Show works on any thread: the toast is
// recorded at once and drawn by the UI thread (toasts from other threads are queued to
// it). While the application is not running, a toast goes nowhere.

#include "../foundation/IInspectable.h"
#include "ToastNotification.h"

namespace winrt::impl {

class ToastNotifier final : public Object {
 public:
  void Show(Windows::UI::Notifications::ToastNotification const& notification) const;
};

}  // namespace winrt::impl

namespace winrt::Windows::UI::Notifications {

class ToastNotifier : public Foundation::IInspectable {
 public:
  using implementation_type = impl::ToastNotifier;
  using IInspectable::IInspectable;

  // E_INVALIDARG for a null notification.
  void Show(ToastNotification const& notification) const { self<impl::ToastNotifier>().Show(notification); }
};

}  // namespace winrt::Windows::UI::Notifications
