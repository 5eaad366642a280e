#pragma once
// A flag one thread raises and another waits for, with a generous deadline so that a
// broken wait fails the test instead of hanging it.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace corvanta_test {

class Signal {
 public:
  void Raise() {
    {
      std::lock_guard lock(m_mutex);
      m_raised = true;
    }
    m_changed.notify_all();
  }
  bool IsRaised() const {
    std::lock_guard lock(m_mutex);
    return m_raised;
  }
  // False when nobody raised it by the deadline.
  bool Wait(std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [this] { return m_raised; });
  }

 private:
  mutable std::mutex m_mutex;
  mutable std::condition_variable m_changed;
  bool m_raised = false;
};

// Runs f on a thread of its own with a generous deadline: code that deadlocks fails the
// test instead of hanging it (the stuck thread is left behind).
inline bool FinishesBeforeDeadline(std::function<void()> f) {
  auto done = std::make_shared<Signal>();
  std::thread worker([f = std::move(f), done] {
    f();
    done->Raise();
  });
  if (!done->Wait()) {
    worker.detach();
    return false;
  }
  worker.join();
  return true;
}

// Polls `condition` until it holds; false at a generous deadline.
inline bool WaitUntil(std::function<bool()> const& condition,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  auto const until = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace corvanta_test
