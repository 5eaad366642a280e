/*
 * Runs queued work on a bounded set of threads that start as work arrives. Submit queues an item
 * and wakes one worker; WorkerLoop takes items in order and runs them outside m_mutex. Shutdown
 * sets m_stopped for good, so a later run needs the new pool that Current makes after
 * ResetCurrent. RunAsync wraps a handler as an action and submits it to the current pool.
 */
#include "ThreadPool.h"

#include <algorithm>

#include "../foundation/UnhandledError.h"
#include "ActionWork.h"

namespace winrt::impl {

namespace {
std::mutex g_currentMutex;
std::shared_ptr<ThreadPool> g_current;
thread_local ThreadPool const* t_pool = nullptr;
}  // namespace

ThreadPool::ThreadPool(std::size_t threads) : m_size(std::max<std::size_t>(threads, 1)) {}

ThreadPool::~ThreadPool() { Shutdown(); }

bool ThreadPool::Submit(std::function<void()> work) {
  {
    std::lock_guard lock(m_mutex);
    if (m_stopped) return false;
    m_queue.push_back(std::move(work));
    // Threads start on demand, up to the pool's size.
    if (m_threads.size() < m_size && m_queue.size() > 0) {
      // Idle threads are not counted: with a size of 4, each of the first four submits starts a
      // thread and the fifth only queues. The new thread waits for m_mutex until this block ends.
      m_threads.emplace_back([this] { WorkerLoop(); });
    }
  }
  m_changed.notify_one();
  return true;
}

void ThreadPool::WorkerLoop() {
  t_pool = this;
  for (;;) {
    std::function<void()> work;
    {
      std::unique_lock lock(m_mutex);
      m_changed.wait(lock, [this] { return m_stopped || !m_queue.empty(); });
      // Checked before the queue, so a stopped pool starts no further item.
      if (m_stopped) return;
      work = std::move(m_queue.front());
      m_queue.pop_front();
    }
    InvokeGuarded(work);
    // Releasing the captures can run destructors, so it is guarded too and happens without the
    // lock.
    InvokeGuarded([&] { work = nullptr; });
  }
}

void ThreadPool::Shutdown() noexcept {
  std::deque<std::function<void()>> dropped;
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(m_mutex);
    m_stopped = true;
    dropped.swap(m_queue);
    // Taken out under the lock and joined outside it, because a worker needs m_mutex to see
    // m_stopped and return.
    threads.swap(m_threads);
  }
  m_changed.notify_all();
  for (auto& work : dropped) InvokeGuarded([&] { work = nullptr; });
  for (auto& t : threads) {
    if (t.get_id() == std::this_thread::get_id()) {
      t.detach();  // cannot join itself; it ends right after this work item
    } else {
      t.join();
    }
  }
}

bool ThreadPool::IsPoolThread() const noexcept { return t_pool == this; }

std::shared_ptr<ThreadPool> ThreadPool::Current() {
  std::lock_guard lock(g_currentMutex);
  // hardware_concurrency may return 0 when the count is unknown, which gives 4 here; 16 gives 16.
  if (!g_current) g_current = std::make_shared<ThreadPool>(std::max(4u, std::thread::hardware_concurrency()));
  return g_current;
}

void ThreadPool::ResetCurrent() noexcept {
  std::shared_ptr<ThreadPool> pool;
  {
    std::lock_guard lock(g_currentMutex);
    // Moved out first so that the joins do not hold g_currentMutex, which running work may need in
    // Current.
    pool = std::move(g_current);
  }
  if (pool) pool->Shutdown();
}

}  // namespace winrt::impl

namespace winrt::Windows::System::Threading {

Foundation::IAsyncAction ThreadPool::RunAsync(WorkItemHandler const& handler) {
  if (!handler) throw hresult_error(E_INVALIDARG, "ThreadPool::RunAsync needs a work item");
  auto [action, work] = impl::MakeActionWork([handler](Foundation::IAsyncAction const& self) { handler(self); });
  bool const accepted = impl::ThreadPool::Current()->Submit(std::move(work));
  if (!accepted) throw hresult_error(E_ILLEGAL_METHOD_CALL, "the thread pool has shut down: the application is ending");
  return action;
}

}  // namespace winrt::Windows::System::Threading
