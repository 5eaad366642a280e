#pragma once
// The thread pool: work started off the UI thread, not waited for by its starter.
// ThreadPool::RunAsync gives an IAsyncAction that finishes when the work has run; what
// the work raises ends the action as Error and also goes to the unhandled-error route,
// since nobody may be waiting for it. At the end of a run the pool is shut down: work
// not yet started is dropped and the pool's threads are joined.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "../foundation/AsyncInfo.h"

namespace winrt::impl {

class ThreadPool {
 public:
  explicit ThreadPool(std::size_t threads);
  ThreadPool(ThreadPool const&) = delete;
  ThreadPool& operator=(ThreadPool const&) = delete;
  ~ThreadPool();

  // False once shut down: the work is then dropped.
  bool Submit(std::function<void()> work);
  // Drops queued work and joins the threads. REQUIRES: not called from a pool thread.
  void Shutdown() noexcept;
  bool IsPoolThread() const noexcept;

  // The pool of the current run, made on first use; Reset() shuts it down and lets the
  // next use make a new one (each run of the application has its own).
  static std::shared_ptr<ThreadPool> Current();
  static void ResetCurrent() noexcept;

 private:
  void WorkerLoop();

  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  std::deque<std::function<void()>> m_queue;
  std::vector<std::thread> m_threads;
  std::size_t m_size;
  bool m_stopped = false;
};

}  // namespace winrt::impl

namespace winrt::Windows::System::Threading {

using WorkItemHandler = delegate<Foundation::IAsyncAction const&>;

class ThreadPool {
 public:
  static Foundation::IAsyncAction RunAsync(WorkItemHandler const& handler);
};

}  // namespace winrt::Windows::System::Threading
