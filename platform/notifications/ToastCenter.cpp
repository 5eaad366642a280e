/*
 * Keeps two lists: a log that Show writes on the calling thread, and the toasts in view, which
 * Present fills on the UI thread. No timer runs here: Visible removes expired toasts when it is
 * asked, and NextChange tells the caller when asking again is worthwhile. m_mutex guards both
 * lists and the clock, while g_centersMutex guards only the list of centers.
 */
#include "ToastCenter.h"

#include <algorithm>

namespace winrt::impl {

namespace {

// The centers alive now; the newest is the current run's. Held weakly: a center lives
// exactly as long as its run's surface.
std::mutex g_centersMutex;
std::vector<std::weak_ptr<ToastCenter>> g_centers;

}  // namespace

ToastCenter::ToastCenter(std::shared_ptr<Dispatcher> dispatcher) : m_dispatcher(std::move(dispatcher)) {}

ToastCenter::~ToastCenter() {
  std::lock_guard lock(g_centersMutex);
  // The last strong reference is gone by now, so this center's own entry already counts as
  // expired.
  std::erase_if(g_centers, [](auto const& center) { return center.expired(); });
}

std::shared_ptr<ToastCenter> ToastCenter::Create(std::shared_ptr<Dispatcher> dispatcher) {
  auto center = make_self<ToastCenter>(std::move(dispatcher));
  std::lock_guard lock(g_centersMutex);
  std::erase_if(g_centers, [](auto const& c) { return c.expired(); });
  g_centers.push_back(center);
  return center;
}

std::shared_ptr<ToastCenter> ToastCenter::Current() noexcept {
  std::lock_guard lock(g_centersMutex);
  for (auto it = g_centers.rbegin(); it != g_centers.rend(); ++it) {
    // lock gives the caller a strong reference, so the center cannot end while it is in use. If
    // the newest has expired, the next older one alive is taken.
    if (auto center = it->lock()) return center;
  }
  return nullptr;
}

void ToastCenter::Show(ToastRecord record) {
  auto texts = record.texts;
  {
    // The lock must end before Present, which takes the same non-recursive mutex.
    std::lock_guard lock(m_mutex);
    m_log.push_back(std::move(record));
  }
  // Without a dispatcher the toast is logged but never comes into view.
  if (!m_dispatcher) return;
  if (m_dispatcher->HasThreadAccess()) return Present(std::move(texts));
  // A dispatcher that has stopped drops it: the application is ending.
  std::weak_ptr<ToastCenter> weak = std::static_pointer_cast<ToastCenter>(get_strong_object());
  // The weak pointer keeps a queued toast from prolonging the center's life.
  m_dispatcher->Post([weak, texts = std::move(texts)]() mutable {
    if (auto center = weak.lock()) center->Present(std::move(texts));
  });
}

std::vector<ToastRecord> ToastCenter::Log() const {
  std::lock_guard lock(m_mutex);
  return m_log;
}

void ToastCenter::SetClock(Clock clock) {
  CheckThreadAccess(m_dispatcher.get(), "The toasts' clock");
  std::lock_guard lock(m_mutex);
  m_clock = std::move(clock);
}

// Callers hold m_mutex, which guards m_clock, so a clock function must not call back into this
// center.
ToastCenter::TimePoint ToastCenter::Now() const { return m_clock ? m_clock() : std::chrono::steady_clock::now(); }

void ToastCenter::Present(std::vector<hstring> texts) {
  std::lock_guard lock(m_mutex);
  m_visible.push_front(Shown{std::move(texts), Now()});
  if (m_visible.size() > kMaxVisible) m_visible.pop_back();
}

std::vector<std::vector<hstring>> ToastCenter::Visible() {
  CheckThreadAccess(m_dispatcher.get(), "The toasts in view");
  std::lock_guard lock(m_mutex);
  auto const now = Now();
  // With a lifetime of 5 s, a toast shown at 10 s stays at 14.9 s and is gone at exactly 15 s, the
  // moment NextChange names.
  std::erase_if(m_visible, [now](Shown const& shown) { return now - shown.since >= kLifetime; });
  std::vector<std::vector<hstring>> texts;
  for (auto const& shown : m_visible) texts.push_back(shown.texts);
  return texts;
}

std::optional<ToastCenter::TimePoint> ToastCenter::NextChange() const {
  CheckThreadAccess(m_dispatcher.get(), "The toasts in view");
  std::lock_guard lock(m_mutex);
  if (m_visible.empty()) return std::nullopt;
  // The front is the latest shown, but SetClock can make times run backwards, so the earliest time
  // is searched for.
  auto const oldest = std::min_element(m_visible.begin(), m_visible.end(),
                                       [](Shown const& a, Shown const& b) { return a.since < b.since; });
  return oldest->since + kLifetime;
}

}  // namespace winrt::impl
