#pragma once
// The package manager's process-wide state: the threads of the installations in flight,
// and which package stores have had their leftovers removed in this run.
//
// Every installation runs on a thread of its own. Each is known here, so that the end of a
// run can cancel what is still in flight and join every thread: nothing of a run goes on
// after it has ended, and no staging folder stays behind.

#include <filesystem>
#include <memory>

namespace winrt::impl {

class Installation;

// Cancels every installation in flight (each ends as Canceled and removes its staging
// folder, unless it had already made its version current), and joins every installation
// thread but the calling one. Installations started afterwards run as usual, for the next
// run; the first package manager of that run removes leftovers again.
void ShutdownDeployments() noexcept;

// For the package manager.
// Runs the installation on a thread of its own. Throws when no thread can be started.
void StartInstallation(std::shared_ptr<Installation> const& installation);
// True the first time it is asked for `store` in this run.
bool FirstStartInRun(std::filesystem::path const& store);

}  // namespace winrt::impl
