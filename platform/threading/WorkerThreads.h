#pragma once
// The threads a platform facility starts for its work in flight (a request, an
// installation), each known until it is joined, so that the end of a run can stop what is
// still going and join every thread: nothing of a run goes on after it has ended.
//
// A thread that has finished stays known until it is joined: by the next Start, by Join,
// or by StopAndJoinAll. No thread is ever detached, and none joins itself: work may end
// the run, or join its own facility's threads, from its own thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

namespace winrt::impl {

class WorkerThreads {
 public:
  using Key = std::uint64_t;

  WorkerThreads() = default;
  WorkerThreads(WorkerThreads const&) = delete;
  WorkerThreads& operator=(WorkerThreads const&) = delete;
  // Joins every thread. REQUIRES: not called on one of them.
  ~WorkerThreads();

  // Runs `work` on a thread of its own; `stop` is how StopAndJoinAll ends it early (any
  // thread, possibly after `work` has returned; empty when the work cannot be ended). Joins the threads that have
  // finished first. Gives the thread's key, never 0. Throws std::system_error when no thread can be started, and then
  // keeps nothing of `work` or `stop`. REQUIRES: neither `work` nor `stop` throws.
  Key Start(std::function<void()> work, std::function<void()> stop);

  // Joins the threads of these keys but the calling thread's own; keys of threads already
  // joined are passed over.
  void Join(std::span<Key const> keys) noexcept;

  // Calls every known thread's `stop` (the calling thread's own too), then joins every
  // thread but the calling one, which stays known until it is joined later. Threads
  // started afterwards run as usual.
  void StopAndJoinAll() noexcept;

  // Threads started and not yet joined.
  std::size_t Count() const noexcept;

 private:
  struct Entry {
    std::function<void()> stop;
    std::thread thread;
  };

  // Takes the finished threads into `finished` (for the caller to join outside the lock)
  // and starts the new one.
  Key StartLocked(std::function<void()> work, std::function<void()> stop, std::vector<Entry>& finished);
  void Finished(Key key) noexcept;
  // REQUIRES: m_mutex held.
  void TakeFinished(std::vector<Entry>& into);
  // Joins the threads outside the lock, then lets go of what their entries hold.
  static void JoinAll(std::vector<Entry>& entries) noexcept;

  mutable std::mutex m_mutex;
  std::map<Key, Entry> m_entries;
  std::vector<Key> m_finished;
  Key m_lastKey = 0;
};

}  // namespace winrt::impl
