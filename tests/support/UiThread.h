#pragma once
// A UI thread for tests: a thread of its own with a dispatcher attached, running what is
// posted to it until the fixture goes. Run(f) runs f there and hands back f's result, or
// rethrows what f threw. Every wait has a generous deadline, so a broken dispatcher fails
// the test instead of hanging it.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <type_traits>
#include <utility>

#include "platform/threading/Dispatcher.h"
#include "support/Signal.h"

namespace corvanta_test {

class UiThread {
 public:
  static constexpr std::chrono::seconds kDeadline{30};

  UiThread() {
    std::promise<std::thread::id> attached;
    auto id = attached.get_future();
    m_thread = std::thread([state = m_state, &attached] {
      state->dispatcher->AttachCurrentThread();
      attached.set_value(std::this_thread::get_id());
      Loop(*state);
      state->dispatcher->DetachCurrentThread();
      {
        std::lock_guard lock(state->mutex);
        state->finished = true;
      }
      state->changed.notify_all();
    });
    m_id = id.get();
  }
  UiThread(UiThread const&) = delete;
  UiThread& operator=(UiThread const&) = delete;

  ~UiThread() {
    Release();
    {
      std::lock_guard lock(m_state->mutex);
      m_state->quit = true;
    }
    m_state->changed.notify_all();
    // Drops whatever is still queued, and with it the flows it would resume.
    m_state->dispatcher->Stop();
    std::unique_lock lock(m_state->mutex);
    auto const waitFor = m_overrun ? std::chrono::seconds(0) : kDeadline;  // a thread that overran stays stuck
    if (m_state->changed.wait_for(lock, waitFor, [this] { return m_state->finished; })) {
      lock.unlock();
      m_thread.join();
    } else {
      // Work that never returns keeps the thread; it shares only m_state, so it may stay behind.
      lock.unlock();
      m_thread.detach();
      ADD_FAILURE() << "the test's UI thread was still running work when the test ended";
    }
  }

  std::shared_ptr<winrt::impl::Dispatcher> const& Dispatcher() const noexcept { return m_state->dispatcher; }
  std::thread::id Id() const noexcept { return m_id; }

  // Runs f on the UI thread and gives its result, or rethrows what it raised, here. Throws
  // when the dispatcher refuses or drops the work, or has not run it by the deadline.
  template <class F>
  auto Run(F f) -> std::invoke_result_t<F&> {
    using R = std::invoke_result_t<F&>;
    if (m_overrun) throw std::runtime_error("the test's UI thread is still stuck in work that overran its deadline");
    auto task = std::make_shared<std::packaged_task<R()>>(std::move(f));
    auto result = task->get_future();
    if (!m_state->dispatcher->Post([task] { (*task)(); })) {
      throw std::runtime_error("the test's UI thread takes no more work: its dispatcher has stopped");
    }
    if (result.wait_for(kDeadline) != std::future_status::ready) {
      m_overrun = true;
      throw std::runtime_error("the test's UI thread did not run the work by its deadline");
    }
    return result.get();  // a dropped task gives std::future_error (broken promise)
  }

  // False when the dispatcher is still busy at the deadline.
  bool WaitUntilIdle() const {
    return m_state->dispatcher->WaitUntilIdle(std::chrono::steady_clock::now() + kDeadline);
  }

  // Keeps the UI thread busy with work that waits for Release (or the fixture's end), so
  // that what is posted meanwhile stays queued. False when the dispatcher refused that work
  // or had not started it by the deadline.
  bool Hold() {
    Release();
    auto gate = std::make_shared<Signal>();
    auto entered = std::make_shared<Signal>();
    m_gate = gate;
    bool const posted = m_state->dispatcher->Post([gate, entered] {
      entered->Raise();
      gate->Wait(kDeadline);
    });
    return posted && entered->Wait(kDeadline);
  }
  void Release() {
    if (m_gate) m_gate->Raise();
  }

 private:
  // What the thread shares with the fixture: the thread may outlive a fixture whose work hung.
  struct State {
    std::shared_ptr<winrt::impl::Dispatcher> dispatcher = std::make_shared<winrt::impl::Dispatcher>();
    std::mutex mutex;
    std::condition_variable changed;
    bool quit = false;
    bool finished = false;
  };

  static void Loop(State& state) {
    while (!state.dispatcher->IsStopped()) {
      state.dispatcher->ProcessQueue();
      state.dispatcher->WaitForWork(std::chrono::milliseconds(100));
    }
    // A dispatcher the test stopped runs nothing more, but the thread stays its UI thread
    // until the fixture goes.
    std::unique_lock lock(state.mutex);
    state.changed.wait(lock, [&state] { return state.quit; });
  }

  std::shared_ptr<State> m_state = std::make_shared<State>();
  std::thread m_thread;
  std::thread::id m_id;
  std::shared_ptr<Signal> m_gate;
  bool m_overrun = false;
};

}  // namespace corvanta_test
