#include "DeploymentRuntime.h"

#include <mutex>
#include <set>

#include "../threading/WorkerThreads.h"
#include "Installation.h"

namespace winrt::impl {

namespace {

// The installation threads of the process. Never destroyed: an installation thread may
// still report in while the process exits.
WorkerThreads& InstallationThreads() {
  static auto* const threads = new WorkerThreads;
  return *threads;
}

// The package stores whose leftovers have been removed in this run.
struct CleanedStores {
  std::mutex mutex;
  std::set<std::filesystem::path> stores;
};

CleanedStores& Cleaned() {
  static auto* const cleaned = new CleanedStores;
  return *cleaned;
}

}  // namespace

void ShutdownDeployments() noexcept {
  {
    auto& cleaned = Cleaned();
    std::lock_guard lock(cleaned.mutex);
    cleaned.stores.clear();
  }
  InstallationThreads().StopAndJoinAll();
}

void StartInstallation(std::shared_ptr<Installation> const& installation) {
  InstallationThreads().Start([installation] { installation->Run(); }, [installation] { installation->Cancel(); });
}

bool FirstStartInRun(std::filesystem::path const& store) {
  auto& cleaned = Cleaned();
  std::lock_guard lock(cleaned.mutex);
  return cleaned.stores.insert(store.lexically_normal()).second;
}

}  // namespace winrt::impl
