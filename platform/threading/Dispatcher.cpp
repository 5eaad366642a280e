/*
 * Passes work from any thread to one thread through a queue under m_mutex. Post appends, then
 * signals waiters and the wake callback; a loop can sleep in WaitForWork and drain with
 * ProcessQueue. Work and callbacks run with the mutex released, so they may call back in. Stopping
 * is final: nothing here clears m_stopped.
 */
#include "Dispatcher.h"

#include <string>

#include "../foundation/HresultError.h"
#include "../foundation/UnhandledError.h"

namespace winrt::impl {

namespace {
thread_local std::weak_ptr<Dispatcher> t_dispatcher;
}

void Dispatcher::AttachCurrentThread() {
  {
    std::lock_guard lock(m_mutex);
    m_thread = std::this_thread::get_id();
  }
  t_dispatcher = weak_from_this();
  // shared_from_this throws unless a shared_ptr already owns the dispatcher. The context then
  // holds a strong reference until detach, while t_dispatcher holds a weak one.
  SynchronizationContext::SetCurrent(shared_from_this());
}

void Dispatcher::DetachCurrentThread() {
  t_dispatcher.reset();
  SynchronizationContext::SetCurrent(nullptr);
  std::lock_guard lock(m_mutex);
  // The empty id equals no running thread's, so HasThreadAccess is false everywhere from here.
  m_thread = {};
}

bool Dispatcher::HasThreadAccess() const noexcept {
  std::lock_guard lock(m_mutex);
  return m_thread == std::this_thread::get_id();
}

bool Dispatcher::Post(std::function<void()> work) noexcept {
  std::function<void()> wake;
  {
    std::unique_lock lock(m_mutex);
    if (m_stopped) {
      lock.unlock();
      work = nullptr;  // dropped outside the lock: its captures may post again
      return false;
    }
    try {
      m_queue.push_back(std::move(work));
    } catch (...) {
      return false;
    }
    // Copied so that it runs outside the lock and may call the dispatcher; this copy still runs if
    // SetWakeCallback replaces m_wake meanwhile.
    wake = m_wake;
  }
  m_changed.notify_all();
  if (wake) InvokeGuarded(wake);
  return true;
}

std::size_t Dispatcher::ProcessQueue() {
  std::size_t count = 0;
  for (;;) {
    std::function<void()> work;
    {
      std::lock_guard lock(m_mutex);
      // If the first of three queued items calls Stop, the other two are dropped, this check ends
      // the loop and the count is 1.
      if (m_stopped || m_queue.empty()) break;
      work = std::move(m_queue.front());
      m_queue.pop_front();
      m_running = true;
    }
    InvokeGuarded(work);
    // Captures go while m_running is still true, so WaitUntilIdle does not report idle before they
    // are released.
    work = nullptr;
    ++count;
    {
      std::lock_guard lock(m_mutex);
      m_running = false;
    }
    m_changed.notify_all();
  }
  return count;
}

void Dispatcher::WaitForWork(std::chrono::milliseconds timeout) {
  std::unique_lock lock(m_mutex);
  m_changed.wait_for(lock, timeout, [this] { return m_stopped || !m_queue.empty(); });
}

void Dispatcher::Stop() noexcept {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(m_mutex);
    m_stopped = true;
    dropped.swap(m_queue);
  }
  m_changed.notify_all();
  // Destroying the work may destroy waiting flows, whose handles post or release more.
  while (!dropped.empty()) {
    auto work = std::move(dropped.front());
    dropped.pop_front();
    InvokeGuarded([&] { work = nullptr; });
  }
}

bool Dispatcher::IsStopped() const noexcept {
  std::lock_guard lock(m_mutex);
  return m_stopped;
}

bool Dispatcher::IsIdle() const noexcept {
  std::lock_guard lock(m_mutex);
  return m_queue.empty() && !m_running;
}

bool Dispatcher::WaitUntilIdle(std::chrono::steady_clock::time_point deadline) const {
  std::unique_lock lock(m_mutex);
  // A stop also gives true, even while an item is still running.
  return m_changed.wait_until(lock, deadline, [this] { return m_stopped || (m_queue.empty() && !m_running); });
}

void Dispatcher::SetWakeCallback(std::function<void()> wake) {
  std::lock_guard lock(m_mutex);
  m_wake = std::move(wake);
}

std::shared_ptr<Dispatcher> Dispatcher::ForCurrentThread() noexcept { return t_dispatcher.lock(); }

void CheckThreadAccess(Dispatcher const* dispatcher, char const* what) {
  if (dispatcher && dispatcher->HasThreadAccess()) return;
  throw hresult_error(RPC_E_WRONG_THREAD, std::string(what) +
                                              " belongs to the UI thread and was used from another thread "
                                              "(RPC_E_WRONG_THREAD)");
}

}  // namespace winrt::impl
