#pragma once
// The UI thread's dispatcher: the event loop's queue of work. Work runs one item at a
// time on the UI thread, each item guarded (what escapes goes to the unhandled-error
// route). Once stopped, the dispatcher takes no more work and drops what was queued,
// which releases what the work captured (a waiting flow is destroyed, not resumed).

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "SynchronizationContext.h"

namespace winrt::impl {

class Dispatcher final : public SynchronizationContext, public std::enable_shared_from_this<Dispatcher> {
 public:
  Dispatcher() = default;

  // Makes the calling thread this dispatcher's thread (the UI thread) and its
  // synchronisation context.
  void AttachCurrentThread();
  // Undoes AttachCurrentThread. REQUIRES: the dispatcher's thread.
  void DetachCurrentThread();

  bool HasThreadAccess() const noexcept;

  bool Post(std::function<void()> work) noexcept override;

  // Runs the work queued so far, and what it queues in turn, until the queue is empty
  // or the dispatcher stops. Returns how many items ran. REQUIRES: the dispatcher's thread.
  std::size_t ProcessQueue();

  // Blocks until work is queued, the dispatcher stops or the timeout passes.
  void WaitForWork(std::chrono::milliseconds timeout);

  // Takes no more work and drops what is queued. Safe from any thread.
  void Stop() noexcept;
  bool IsStopped() const noexcept;

  // Nothing queued and nothing running.
  bool IsIdle() const noexcept;
  // Blocks another thread until the dispatcher is idle or stopped; false at the deadline.
  bool WaitUntilIdle(std::chrono::steady_clock::time_point deadline) const;

  // Called after each accepted Post, from the posting thread: lets a host that waits
  // on other sources (a terminal's input) wake up.
  void SetWakeCallback(std::function<void()> wake);

  // The dispatcher whose thread is the calling thread, or none.
  static std::shared_ptr<Dispatcher> ForCurrentThread() noexcept;

 private:
  mutable std::mutex m_mutex;
  mutable std::condition_variable m_changed;
  std::deque<std::function<void()>> m_queue;
  std::function<void()> m_wake;
  bool m_stopped = false;
  bool m_running = false;
  std::thread::id m_thread;
};

// Throws RPC_E_WRONG_THREAD unless the calling thread is the dispatcher's.
void CheckThreadAccess(Dispatcher const* dispatcher, char const* what);

}  // namespace winrt::impl
