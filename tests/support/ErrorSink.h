#pragma once
// Captures what reaches the unhandled-error route for the duration of a test, and puts
// the previous sink back afterwards.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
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
    // A report may still be on its way on another thread when the sink is replaced, so
    // what it touches is shared with it rather than owned by this object.
    m_previous = winrt::impl::SetUnhandledErrorSink([state = m_state](winrt::ErrorInfo const& info) {
      {
        std::lock_guard lock(state->mutex);
        state->errors.push_back({info.code, info.message, std::this_thread::get_id()});
      }
      state->changed.notify_all();
    });
  }
  ScopedErrorSink(ScopedErrorSink const&) = delete;
  ScopedErrorSink& operator=(ScopedErrorSink const&) = delete;
  ~ScopedErrorSink() { winrt::impl::SetUnhandledErrorSink(std::move(m_previous)); }

  std::vector<RoutedError> Errors() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->errors;
  }

  // False when fewer than `count` errors have arrived by a generous deadline.
  bool WaitFor(std::size_t count) const {
    std::unique_lock lock(m_state->mutex);
    return m_state->changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_state->errors.size() >= count; });
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<RoutedError> errors;
  };
  std::shared_ptr<State> m_state = std::make_shared<State>();
  winrt::impl::UnhandledErrorSink m_previous;
};

}  // namespace corvanta_test
