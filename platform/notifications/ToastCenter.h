#pragma once
// ToastCenter: where the toasts of a run go. Any thread may show a toast; it is recorded
// at once (the run's toast log, in order, with the showing thread) and reaches the UI
// thread through its dispatcher, where it stays in view for kLifetime. The newest
// kMaxVisible are in view, newest first; an older one leaves early.
//
// The surface of a run makes its center (Create) and lets it go with the run; toasts
// shown while no center exists (before or after a run) go nowhere.

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "../foundation/IInspectable.h"
#include "../threading/Dispatcher.h"

namespace winrt::impl {

// A toast as it was shown.
struct ToastRecord {
  hstring xml;                 // its content, as GetXml gives it
  std::vector<hstring> texts;  // the texts of its <text> elements
  std::thread::id thread;      // the thread that showed it
};

class ToastCenter final : public Object {
 public:
  static constexpr std::chrono::seconds kLifetime{5};
  static constexpr std::size_t kMaxVisible = 3;
  using TimePoint = std::chrono::steady_clock::time_point;
  using Clock = std::function<TimePoint()>;

  explicit ToastCenter(std::shared_ptr<Dispatcher> dispatcher);
  ~ToastCenter() override;

  // A center for the UI thread of `dispatcher`, the current one from then on. Any thread.
  static std::shared_ptr<ToastCenter> Create(std::shared_ptr<Dispatcher> dispatcher);
  // The newest center alive, or null. Any thread.
  static std::shared_ptr<ToastCenter> Current() noexcept;

  // Any thread. Shown from the UI thread, the toast is in view at once; from another
  // thread, once the UI thread has run what was queued before it.
  void Show(ToastRecord record);
  // Every toast shown so far, in order. Any thread.
  std::vector<ToastRecord> Log() const;

  // The time toasts are measured by; null goes back to the steady clock. REQUIRES
  // (these three): the UI thread.
  void SetClock(Clock clock);
  // The texts of the toasts in view now, newest first; those whose time is up are gone.
  std::vector<std::vector<hstring>> Visible();
  // When the toasts in view next change by themselves (the oldest one's time is up).
  std::optional<TimePoint> NextChange() const;

 private:
  struct Shown {
    std::vector<hstring> texts;
    TimePoint since;
  };

  void Present(std::vector<hstring> texts);
  TimePoint Now() const;

  std::shared_ptr<Dispatcher> m_dispatcher;
  mutable std::mutex m_mutex;
  std::vector<ToastRecord> m_log;
  std::deque<Shown> m_visible;  // newest first
  Clock m_clock;
};

}  // namespace winrt::impl
