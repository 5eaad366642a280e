#pragma once
// DeploymentTestSettings: what tests change about the package manager, and the application
// never does. Thread-safe; an installation reads them once, when AddPackageAsync starts it.
//
//  - Where the package store and the trusted-publisher folder are (by default
//    ${XDG_DATA_HOME:-$HOME/.local/share}/corvanta/packages and
//    ${XDG_CONFIG_HOME:-$HOME/.config}/corvanta/trusted-publishers).
//  - Scripted outcomes: the next installations end as scripted, on their own thread,
//    without touching the network or the store. The Completed handler receives the status
//    as given (Completed, Error, Canceled, or Started, which no real installation reports
//    and after which the operation stays Started); an Error carries the code and text in its
//    DeploymentResult, a Completed one is registered and carries them too.
//  - Faults: the next installation that reaches the point stops there as if the process
//    had died: what it has written stays as it is (a staging folder, or a version folder
//    and current.tmp) and the operation ends as Error with E_ABORT (PauseMidUnpack instead
//    holds it there until it is canceled). Such leftovers are
//    what the package manager removes when it first starts in a run, and before every
//    installation changes the store.
//  - Holds: the next installation that reaches the point writes a marker file and waits
//    there until it is canceled, then goes on as if it had not waited; a test that runs the
//    installation in a child process kills it once the marker is there, and so ends a
//    process at that very moment of an installation.
//  - The free disk space the store is taken to have, instead of what the file system says.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "../foundation/AsyncInfo.h"

namespace winrt::impl {

enum class DeploymentFault {
  AfterDownload,        // the package has arrived, nothing is checked yet
  MidUnpack,            // the staging folder holds the first entry
  AfterStagingRenamed,  // the staging folder is the new version's folder; no current.tmp yet
  BeforeFinalRename,    // the new version's folder and current.tmp are written, current still names the old
  AfterFinalRename,     // current names the new version; the older versions' folders are still there
  // Not a fault: with the first entry unpacked, the installation waits there until it is
  // canceled (by Cancel or ShutdownDeployments), so that a test can end one mid-way.
  PauseMidUnpack,
};

struct ScriptedDeployment {
  Windows::Foundation::AsyncStatus status = Windows::Foundation::AsyncStatus::Completed;
  hresult errorCode = S_OK;
  hstring errorText;
};

struct DeploymentTestSettings {
  // What one installation runs with.
  struct Values {
    std::filesystem::path packageStore;
    std::filesystem::path trustedPublishers;
    std::optional<ScriptedDeployment> script;
    std::optional<DeploymentFault> fault;
    std::optional<DeploymentFault> hold;
    std::filesystem::path holdMarker;
    std::optional<std::uint64_t> freeSpace;
  };

  static void SetPackageStore(std::filesystem::path folder);
  static void SetTrustedPublishers(std::filesystem::path folder);
  // The next `times` installations end as `outcome` (after any scripted before).
  static void ScriptOutcome(ScriptedDeployment outcome, std::size_t times = 1);
  static void ClearScript();
  // The next installation that reaches `point` stops there.
  static void InjectFault(DeploymentFault point);
  // The next installation that reaches `point` (not PauseMidUnpack) makes the file
  // `marker` and waits there until it is canceled.
  static void HoldAt(DeploymentFault point, std::filesystem::path marker);
  static void SetFreeSpace(std::optional<std::uint64_t> bytes);
  // Back to the defaults: the default folders, no script, no fault, the real free space.
  static void Reset();

  // The folders as they are set now.
  static std::filesystem::path PackageStore();
  static std::filesystem::path TrustedPublishers();
  // For an installation that starts: the settings, with the scripted outcome and the fault
  // it takes for itself.
  static Values TakeForInstallation();
};

}  // namespace winrt::impl
