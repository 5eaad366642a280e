#pragma once
// A UI thread for tests: a thread of its own that attaches a dispatcher and runs what is
// posted to it until the test ends. Run(f) runs f there and waits for it with a generous
// deadline, so a broken dispatcher fails the test instead of hanging it.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/threading/Dispatcher.h"
#include "tests/foundation/Signal.h"

namespace corvanta_test {

class UiThread {
 public:
  UiThread() : m_dispatcher(std::make_shared<winrt::impl::Dispatcher>()) {
    Signal attached;
    m_thread = std::thread([this, &attached] {
      m_dispatcher->AttachCurrentThread();
      attached.Raise();
      Loop();
      m_dispatcher->DetachCurrentThread();
    });
    attached.Wait();
    m_id = m_thread.get_id();
  }
  UiThread(UiThread const&) = delete;
  UiThread& operator=(UiThread const&) = delete;

  ~UiThread() {
    {
      std::lock_guard lock(m_mutex);
      m_quit = true;
    }
    m_quitChanged.notify_all();
    m_dispatcher->Post([] {});  // wakes the loop; refused (and harmless) once stopped
    m_thread.join();
    // Drops whatever is still queued, and with it the flows it would resume.
    m_dispatcher->Stop();
  }

  std::shared_ptr<winrt::impl::Dispatcher> const& Dispatcher() const { return m_dispatcher; }
  std::thread::id Id() const { return m_id; }

  // Runs f on the UI thread and waits until it has run. False when the dispatcher refused
  // it or it had not run by the deadline.
  bool Run(std::function<void()> f) {
    auto done = std::make_shared<Signal>();
    bool const posted = m_dispatcher->Post([f = std::move(f), done] {
      struct RaiseOnExit {
        Signal& signal;
        ~RaiseOnExit() { signal.Raise(); }
      } raise{*done};
      f();
    });
    return posted && done->Wait();
  }

  bool WaitUntilIdle() const {
    return m_dispatcher->WaitUntilIdle(std::chrono::steady_clock::now() + std::chrono::seconds(10));
  }

 private:
  void Loop() {
    for (;;) {
      {
        std::unique_lock lock(m_mutex);
        if (m_quit) return;
        if (m_dispatcher->IsStopped()) {
          // A stopped dispatcher has nothing more to run: wait for the end of the test.
          m_quitChanged.wait(lock, [this] { return m_quit; });
          return;
        }
      }
      m_dispatcher->WaitForWork(std::chrono::milliseconds(100));
      m_dispatcher->ProcessQueue();
    }
  }

  std::shared_ptr<winrt::impl::Dispatcher> m_dispatcher;
  std::mutex m_mutex;
  std::condition_variable m_quitChanged;
  bool m_quit = false;
  std::thread m_thread;
  std::thread::id m_id;
};

}  // namespace corvanta_test
