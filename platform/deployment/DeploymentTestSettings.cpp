/*
 * Keeps one process-wide set of overrides behind a mutex: the setters fill it, and
 * TakeForInstallation gathers what one installation runs with. Scripted outcomes, the fault and
 * the hold are used up when taken, while the folders and the free space stay until they are set
 * again or Reset. A folder that is not set is worked out from the environment at each call.
 */
#include "DeploymentTestSettings.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <mutex>
#include <vector>

namespace winrt::impl {

namespace {

struct Stored {
  std::mutex mutex;
  std::optional<std::filesystem::path> packageStore;
  std::optional<std::filesystem::path> trustedPublishers;
  std::deque<ScriptedDeployment> script;
  std::optional<DeploymentFault> fault;
  std::optional<DeploymentFault> hold;
  std::filesystem::path holdMarker;
  std::optional<std::uint64_t> freeSpace;
};

// Built on first use. The reference comes without a lock, so each caller takes the mutex before it
// touches a field.
Stored& Settings() {
  static Stored settings;
  return settings;
}

std::filesystem::path HomeFolder() {
  if (char const* home = std::getenv("HOME"); home && *home) return home;
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(16384);
  // getpwuid_r also returns 0 when the user has no entry, so `found` is tested as well. Its
  // strings lie in `buffer`; the returned path copies the folder before the buffer goes.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir) {
    return found->pw_dir;
  }
  return std::filesystem::temp_directory_path();
}

// An XDG base folder: the variable when it names an absolute path, else the fallback
// under the home folder.
std::filesystem::path XdgFolder(char const* variable, char const* fallback) {
  // A relative value is passed over: with XDG_DATA_HOME=data the result is still .local/share
  // under the home folder.
  if (char const* value = std::getenv(variable); value && *value == '/') return value;
  return HomeFolder() / fallback;
}

}  // namespace

void DeploymentTestSettings::SetPackageStore(std::filesystem::path folder) {
  auto& s = Settings();
  std::lock_guard lock(s.mutex);
  s.packageStore = std::move(folder);
}

void DeploymentTestSettings::SetTrustedPublishers(std::filesystem::path folder) {
  auto& s = Settings();
  std::lock_guard lock(s.mutex);
  s.trustedPublishers = std::move(folder);
}

void DeploymentTestSettings::ScriptOutcome(ScriptedDeployment outcome, std::size_t times) {
  auto& s = Settings();
  std::lock_guard lock(s.mutex);
  for (std::size_t i = 0; i < times; ++i) s.script.push_back(outcome);
}

void DeploymentTestSettings::ClearScript() {
  auto& s = Settings();
  std::lock_guard lock(s.mutex);
  s.script.clear();
}

void DeploymentTestSettings::InjectFault(DeploymentFault point) {
  auto& s = Settings();
  std::lock_guard lock(s.mutex);
  // There is one slot: a second call before an installation takes the fault replaces the first.
  s.fault = point;
}

void DeploymentTestSettings::HoldAt(DeploymentFault point, std::filesystem::path marker) {
  auto& s = Settings();
  std::lock_guard lock(s.mutex);
  s.hold = point;
  s.holdMarker = std::move(marker);
}

void DeploymentTestSettings::SetFreeSpace(std::optional<std::uint64_t> bytes) {
  auto& s = Settings();
  std::lock_guard lock(s.mutex);
  s.freeSpace = bytes;
}

void DeploymentTestSettings::Reset() {
  auto& s = Settings();
  std::lock_guard lock(s.mutex);
  s.packageStore.reset();
  s.trustedPublishers.reset();
  s.script.clear();
  s.fault.reset();
  s.hold.reset();
  s.holdMarker.clear();
  s.freeSpace.reset();
}

std::filesystem::path DeploymentTestSettings::PackageStore() {
  {
    auto& s = Settings();
    std::lock_guard lock(s.mutex);
    if (s.packageStore) return *s.packageStore;
  }
  return XdgFolder("XDG_DATA_HOME", ".local/share") / "corvanta" / "packages";
}

std::filesystem::path DeploymentTestSettings::TrustedPublishers() {
  {
    auto& s = Settings();
    std::lock_guard lock(s.mutex);
    if (s.trustedPublishers) return *s.trustedPublishers;
  }
  return XdgFolder("XDG_CONFIG_HOME", ".config") / "corvanta" / "trusted-publishers";
}

DeploymentTestSettings::Values DeploymentTestSettings::TakeForInstallation() {
  Values values;
  // Both getters lock the mutex themselves, and it is not recursive, so they must run before the
  // lock below is taken.
  values.packageStore = PackageStore();
  values.trustedPublishers = TrustedPublishers();
  auto& s = Settings();
  std::lock_guard lock(s.mutex);
  if (!s.script.empty()) {
    values.script = s.script.front();
    s.script.pop_front();
  }
  // A scripted installation reaches no fault point: the fault waits for a real one.
  if (!values.script) {
    // Taking empties the slot, so the installation after this one runs without the fault.
    values.fault = std::exchange(s.fault, std::nullopt);
    values.hold = std::exchange(s.hold, std::nullopt);
    if (values.hold) values.holdMarker = std::exchange(s.holdMarker, {});
  }
  values.freeSpace = s.freeSpace;
  return values;
}

}  // namespace winrt::impl
