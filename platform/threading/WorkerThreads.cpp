/*
 * Runs each piece of work on its own thread and keeps an entry for it, by key, until the thread is
 * taken for joining. A thread that ends its work only lists its key in m_finished; the next Start
 * collects those entries. Each joining method moves entries out under m_mutex and joins after
 * releasing it, since an ending thread needs that mutex in Finished.
 */
#include "WorkerThreads.h"

#include <utility>

namespace winrt::impl {

namespace {

bool IsCallingThread(std::thread const& thread) noexcept { return thread.get_id() == std::this_thread::get_id(); }

}  // namespace

WorkerThreads::~WorkerThreads() {
  std::vector<Entry> entries;
  {
    std::lock_guard lock(m_mutex);
    for (auto& [key, entry] : m_entries) entries.push_back(std::move(entry));
    m_entries.clear();
    m_finished.clear();
  }
  JoinAll(entries);
}

WorkerThreads::Key WorkerThreads::Start(std::function<void()> work, std::function<void()> stop) {
  std::vector<Entry> finished;
  try {
    Key const key = StartLocked(std::move(work), std::move(stop), finished);
    // These threads have already listed themselves as finished, so the wait is short. The catch
    // path joins them too, because destroying a joinable std::thread ends the process.
    JoinAll(finished);
    return key;
  } catch (...) {
    JoinAll(finished);
    throw;
  }
}

WorkerThreads::Key WorkerThreads::StartLocked(std::function<void()> work, std::function<void()> stop,
                                              std::vector<Entry>& finished) {
  std::lock_guard lock(m_mutex);
  TakeFinished(finished);
  // Incremented before use, so the first key is 1 and 0 stays free to mean none.
  Key const key = ++m_lastKey;
  auto& entry = m_entries[key];
  entry.stop = std::move(stop);
  try {
    // Even if the work returns at once, Finished waits for m_mutex, so the entry holds its thread
    // before the key is listed.
    entry.thread = std::thread([this, work = std::move(work), key] {
      work();
      Finished(key);
    });
  } catch (...) {
    m_entries.erase(key);
    throw;
  }
  return key;
}

void WorkerThreads::Join(std::span<Key const> keys) noexcept {
  std::vector<Entry> joined;
  {
    std::lock_guard lock(m_mutex);
    for (auto const key : keys) {
      auto const found = m_entries.find(key);
      if (found == m_entries.end() || IsCallingThread(found->second.thread)) continue;
      joined.push_back(std::move(found->second));
      m_entries.erase(found);
    }
  }
  JoinAll(joined);
}

void WorkerThreads::StopAndJoinAll() noexcept {
  std::vector<std::function<void()>> stops;
  std::vector<Entry> joined;
  {
    std::lock_guard lock(m_mutex);
    for (auto it = m_entries.begin(); it != m_entries.end();) {
      // Copied, not moved, because the calling thread's entry stays in the map and keeps its stop.
      stops.push_back(it->second.stop);
      if (IsCallingThread(it->second.thread)) {
        ++it;
        continue;
      }
      joined.push_back(std::move(it->second));
      it = m_entries.erase(it);
    }
  }
  // Every stop is called before the first join, so the threads wind down together, and without the
  // lock, so a stop may call back into this object.
  for (auto const& stop : stops) {
    if (stop) stop();
  }
  stops.clear();
  JoinAll(joined);
}

std::size_t WorkerThreads::Count() const noexcept {
  std::lock_guard lock(m_mutex);
  return m_entries.size();
}

void WorkerThreads::Finished(Key key) noexcept {
  std::lock_guard lock(m_mutex);
  // The entry (and so this thread) stays until somebody joins it.
  if (m_entries.contains(key)) m_finished.push_back(key);
}

void WorkerThreads::TakeFinished(std::vector<Entry>& into) {
  for (auto const key : m_finished) {
    auto const found = m_entries.find(key);
    // If key 3 finished and Join then took it, m_finished still lists 3; it is passed over here.
    if (found == m_entries.end()) continue;
    into.push_back(std::move(found->second));
    m_entries.erase(found);
  }
  m_finished.clear();
}

void WorkerThreads::JoinAll(std::vector<Entry>& entries) noexcept {
  for (auto& entry : entries) {
    if (entry.thread.joinable()) entry.thread.join();
  }
  entries.clear();
}

}  // namespace winrt::impl
