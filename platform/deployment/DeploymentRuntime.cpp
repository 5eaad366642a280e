#include "DeploymentRuntime.h"

#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "Installation.h"

namespace winrt::impl {

namespace {

// The installation threads of the process. A thread that has finished stays here until
// it is joined: by the next installation, or at the end of the run.
class InstallationThreads {
 public:
  static InstallationThreads& Instance() {
    // Never destroyed: an installation thread may still report in while the process exits.
    static auto* const threads = new InstallationThreads;
    return *threads;
  }

  void Start(std::shared_ptr<Installation> const& installation) {
    std::vector<std::thread> finished;
    {
      std::lock_guard lock(m_mutex);
      TakeFinished(finished);
      std::uint64_t const key = ++m_lastKey;
      auto& entry = m_entries[key];
      entry.installation = installation;
      try {
        entry.thread = std::thread([installation, key] {
          installation->Run();
          InstallationThreads::Instance().Finished(key);
        });
      } catch (...) {
        m_entries.erase(key);
        JoinAll(finished);
        throw;
      }
    }
    JoinAll(finished);
  }

  void CancelAndJoinAll() noexcept {
    std::vector<std::shared_ptr<Installation>> installations;
    std::vector<std::thread> threads;
    {
      std::lock_guard lock(m_mutex);
      for (auto it = m_entries.begin(); it != m_entries.end();) {
        installations.push_back(it->second.installation);
        if (it->second.thread.get_id() == std::this_thread::get_id()) {
          ++it;
          continue;
        }
        threads.push_back(std::move(it->second.thread));
        it = m_entries.erase(it);
      }
      m_cleanedStores.clear();
    }
    for (auto const& installation : installations) installation->Cancel();
    installations.clear();
    JoinAll(threads);
  }

  bool FirstStart(std::filesystem::path const& store) {
    std::lock_guard lock(m_mutex);
    return m_cleanedStores.insert(store.lexically_normal()).second;
  }

 private:
  struct Entry {
    std::shared_ptr<Installation> installation;
    std::thread thread;
  };

  void Finished(std::uint64_t key) noexcept {
    std::lock_guard lock(m_mutex);
    if (m_entries.contains(key)) m_finished.push_back(key);
  }

  // REQUIRES: m_mutex held.
  void TakeFinished(std::vector<std::thread>& into) {
    for (auto const key : m_finished) {
      auto const found = m_entries.find(key);
      if (found == m_entries.end()) continue;
      into.push_back(std::move(found->second.thread));
      m_entries.erase(found);
    }
    m_finished.clear();
  }

  static void JoinAll(std::vector<std::thread>& threads) noexcept {
    for (auto& thread : threads) {
      if (thread.joinable()) thread.join();
    }
  }

  std::mutex m_mutex;
  std::map<std::uint64_t, Entry> m_entries;
  std::vector<std::uint64_t> m_finished;
  std::uint64_t m_lastKey = 0;
  std::set<std::filesystem::path> m_cleanedStores;
};

}  // namespace

void ShutdownDeployments() noexcept { InstallationThreads::Instance().CancelAndJoinAll(); }

void StartInstallation(std::shared_ptr<Installation> const& installation) {
  InstallationThreads::Instance().Start(installation);
}

bool FirstStartInRun(std::filesystem::path const& store) { return InstallationThreads::Instance().FirstStart(store); }

}  // namespace winrt::impl
