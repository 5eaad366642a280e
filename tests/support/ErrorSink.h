#pragma once
// Captures what reaches the unhandled-error route for the duration of a test, and puts
// the previous sink back afterwards.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/foundation/UnhandledError.h"

namespace corvanta_test {

struct RoutedError {
  winrt::hresult code;
  winrt::hstring message;
  std::thread::id thread;
};

class ScopedErrorSink {
 public:
  ScopedErrorSink() {
    m_previous = winrt::impl::SetUnhandledErrorSink([this](winrt::ErrorInfo const& info) {
      {
        std::lock_guard lock(m_mutex);
        m_errors.push_back({info.code, info.message, std::this_thread::get_id()});
      }
      m_changed.notify_all();
    });
  }
  ScopedErrorSink(ScopedErrorSink const&) = delete;
  ScopedErrorSink& operator=(ScopedErrorSink const&) = delete;
  ~ScopedErrorSink() { winrt::impl::SetUnhandledErrorSink(std::move(m_previous)); }

  std::vector<RoutedError> Errors() const {
    std::lock_guard lock(m_mutex);
    return m_errors;
  }

  // False when fewer than `count` errors have arrived by a generous deadline.
  bool WaitFor(std::size_t count) const {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_errors.size() >= count; });
  }

 private:
  winrt::impl::UnhandledErrorSink m_previous;
  mutable std::mutex m_mutex;
  mutable std::condition_variable m_changed;
  std::vector<RoutedError> m_errors;
};

}  // namespace corvanta_test
