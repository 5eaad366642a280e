#pragma once
// Installation: one AddPackageAsync, from the download to the switch of the current
// version, run on an installation thread (see DeploymentRuntime.h). Everything it needs is
// fixed when it is made, on the caller's thread: the address and the test settings. It
// downloads the package with the platform's HTTP client (its TLS rules, routes and time
// limit), checks it whole (PackageArchive, PackageSignature, the block map's digests),
// then installs it into the store (PackageStore). It finishes its operation once, after it
// has released what it holds: Completed with a registered DeploymentResult, Error with the
// code and a DeploymentResult whose ErrorText names the package and the cause, or Canceled.

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "../foundation/AsyncInfo.h"
#include "../foundation/Uri.h"
#include "../web/HttpClient.h"
#include "DeploymentProgress.h"
#include "DeploymentResult.h"
#include "DeploymentTestSettings.h"
#include "PackageManifest.h"

namespace winrt::impl {

using DeploymentOperation =
    Windows::Foundation::IAsyncOperationWithProgress<Windows::Management::Deployment::DeploymentResult,
                                                     Windows::Management::Deployment::DeploymentProgress>;
using DeploymentOperationState = DeploymentOperation::implementation_type;

class Installation {
 public:
  Installation(Windows::Foundation::Uri uri, DeploymentTestSettings::Values settings,
               std::shared_ptr<DeploymentOperationState> state);
  Installation(Installation const&) = delete;
  Installation& operator=(Installation const&) = delete;
  ~Installation();

  // The installation; then finishes the operation. Called once, on its own thread.
  void Run() noexcept;
  // Stops the installation at its next step (at once while it downloads); it ends as
  // Canceled unless its new version is already being made current. Any thread, any time.
  void Cancel() noexcept;

 private:
  struct Outcome;
  class Canceled;

  Outcome Install();
  Outcome Scripted(ScriptedDeployment const& script) const;
  Windows::Web::Http::HttpResponseMessage Download();
  void ThrowIfCanceled() const;
  void WaitUntilCanceled();
  // A point where a test may stop or hold the installation (DeploymentTestSettings): holds
  // it there when asked to, and is true when a fault stops it there.
  bool Stops(DeploymentFault point);
  void Report(std::uint32_t percentage);
  // How ErrorText names the package: by its address until its manifest has been read.
  std::string Subject() const;

  std::shared_ptr<DeploymentOperationState> m_state;  // let go once finished
  Windows::Foundation::Uri const m_uri;
  DeploymentTestSettings::Values const m_settings;
  std::optional<PackageManifest> m_manifest;
  std::uint32_t m_reported = 0;
  bool m_held = false;

  std::atomic<bool> m_canceled{false};
  std::mutex m_cancelMutex;
  std::condition_variable m_cancelChanged;  // wakes a paused installation
  std::mutex m_downloadMutex;
  Windows::Foundation::IAsyncOperationWithProgress<Windows::Web::Http::HttpResponseMessage,
                                                   Windows::Web::Http::HttpProgress>
      m_download{nullptr};  // while downloading
};

}  // namespace winrt::impl
