#pragma once
// A UI thread for tests that build element trees by hand: a thread with a dispatcher of
// its own that runs what is posted to it. Run(f) runs f there and gives its result (or
// rethrows its error); it fails the test rather than wait past its deadline.

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>

#include "platform/threading/Dispatcher.h"

namespace corvanta::test {

class UiThread {
 public:
  static constexpr std::chrono::seconds kDeadline{30};

  UiThread();
  ~UiThread();
  UiThread(UiThread const&) = delete;
  UiThread& operator=(UiThread const&) = delete;

  std::shared_ptr<winrt::impl::Dispatcher> const& Dispatcher() const noexcept { return m_dispatcher; }

  template <class F>
  auto Run(F&& f) -> decltype(f()) {
    using R = decltype(f());
    auto task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(f));
    auto result = task->get_future();
    if (!m_dispatcher->Post([task] { (*task)(); })) throw std::runtime_error("the UI thread has stopped");
    if (result.wait_for(kDeadline) != std::future_status::ready) {
      throw std::runtime_error("the UI thread did not run the work before the deadline");
    }
    return result.get();
  }

 private:
  std::shared_ptr<winrt::impl::Dispatcher> m_dispatcher = std::make_shared<winrt::impl::Dispatcher>();
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

}  // namespace corvanta::test
