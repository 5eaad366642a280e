/*
 * Carries one package from download to its final state on the thread that calls Run. Install
 * downloads and verifies the package, takes the store's lock, compares it with what is installed,
 * unpacks it into a staging folder and publishes that; it returns an Outcome or throws, and Run
 * passes the ending to the operation's state. Cancel may come from another thread: it sets a flag
 * and cancels the download, and the work throws Canceled at its next checkpoint. Once publishing
 * begins there are no more checkpoints, so a late cancel does not stop it.
 */
#include "Installation.h"

#include <algorithm>
#include <fstream>

#include "../foundation/HresultError.h"
#include "../foundation/Strings.h"
#include "../web/HttpFailure.h"
#include "DistinguishedName.h"
#include "PackageArchive.h"
#include "PackageStore.h"
#include "PackageVerification.h"

namespace winrt::impl {

using Windows::Foundation::AsyncStatus;
using Windows::Management::Deployment::DeploymentProgress;
using Windows::Management::Deployment::DeploymentProgressState;

namespace {

// How much of the progress each part takes: the download, the check, the unpacking.
constexpr std::uint32_t kDownloaded = 10;
constexpr std::uint32_t kVerified = 50;
// The last five are left for publishing: 100 is reported only when the version is current, or was
// installed already.
constexpr std::uint32_t kUnpacked = 95;

// A sentence: a capital first letter, a full stop at the end.
std::string Sentence(std::string text) {
  if (!text.empty() && text.front() >= 'a' && text.front() <= 'z') text.front() = static_cast<char>(text.front() - 32);
  if (!text.empty() && text.back() != '.') text.push_back('.');
  return text;
}

bool SamePublisher(std::string const& a, std::string const& b) {
  auto const left = DistinguishedName::Parse(a);
  auto const right = DistinguishedName::Parse(b);
  // When either text is not a distinguished name, only identical texts count as the same
  // publisher.
  return left && right ? *left == *right : a == b;
}

}  // namespace

// What Install hands to Run. Code and text also go into the result of a Completed installation,
// since a scripted one may carry them.
struct Installation::Outcome {
  AsyncStatus status = AsyncStatus::Completed;
  hresult code = S_OK;
  hstring text;
  bool registered = false;
};

// Thrown from any step once the installation has been canceled.
class Installation::Canceled {};

Installation::Installation(Windows::Foundation::Uri uri, DeploymentTestSettings::Values settings,
                           std::shared_ptr<DeploymentOperationState> state)
    : m_state(std::move(state)), m_uri(std::move(uri)), m_settings(std::move(settings)) {}

Installation::~Installation() = default;

void Installation::Run() noexcept {
  Outcome outcome;
  try {
    outcome = Install();
  } catch (Canceled const&) {
    outcome = {AsyncStatus::Canceled, ERROR_CANCELLED_HRESULT, {}, false};
  } catch (...) {
    auto const error = DescribeException(std::current_exception());
    // Subject begins in lower case and Sentence capitalizes it: "The package from ... could not be
    // installed: ...". Interrupted installations return their Outcome instead of throwing, so they
    // keep their own wording.
    outcome = {AsyncStatus::Error, error.code, Sentence(Subject() + " could not be installed: " + error.message)};
  }

  // Moving the state out leaves m_state null, so the operation is let go when Run returns even if
  // something still holds the installation. Report uses m_state and must not be called after this.
  auto const state = std::move(m_state);
  try {
    switch (outcome.status) {
      case AsyncStatus::Completed:
        state->Complete(
            Windows::Management::Deployment::DeploymentResult(outcome.text, outcome.code, outcome.registered));
        break;
      case AsyncStatus::Canceled:
        state->Cancelled();
        break;
      case AsyncStatus::Started:  // only ever scripted: no installation ends as Started
        state->FinishScripted(AsyncStatus::Started);
        break;
      case AsyncStatus::Error:
        state->FailWithResult(outcome.code, outcome.text,
                              Windows::Management::Deployment::DeploymentResult(outcome.text, outcome.code, false));
        break;
    }
  } catch (...) {
    // Run is noexcept and the operation still needs an ending, so a failure while the result is
    // made or delivered becomes the operation's error.
    state->Fail(std::current_exception());
  }
}

void Installation::Cancel() noexcept {
  {
    // The flag is set under the mutex so that WaitUntilCanceled cannot test it, miss the
    // notification and then sleep for good.
    std::lock_guard lock(m_cancelMutex);
    m_canceled = true;
  }
  m_cancelChanged.notify_all();
  Windows::Foundation::IAsyncOperationWithProgress<Windows::Web::Http::HttpResponseMessage,
                                                   Windows::Web::Http::HttpProgress>
      download{nullptr};
  {
    // The handle is copied under the lock and canceled outside it, so Download can clear
    // m_download meanwhile without waiting for the cancel call.
    std::lock_guard lock(m_downloadMutex);
    download = m_download;
  }
  if (download) InvokeGuarded([&] { download.Cancel(); });
}

void Installation::ThrowIfCanceled() const {
  if (m_canceled.load()) throw Canceled();
}

void Installation::WaitUntilCanceled() {
  std::unique_lock lock(m_cancelMutex);
  m_cancelChanged.wait(lock, [this] { return m_canceled.load(); });
}

bool Installation::Stops(DeploymentFault point) {
  // Install asks about MidUnpack after every entry; m_held makes the hold wait only the first
  // time. When the wait ends, the fault is still tested, and a checkpoint, if one follows, throws
  // Canceled. The publishing points have none after them, so an installation held there goes on to
  // publish.
  if (m_settings.hold == point && !m_held) {
    m_held = true;
    {
      // Made only once the store stands as the point says: whoever sees the marker may
      // end the process.
      std::ofstream marker(m_settings.holdMarker, std::ios::binary | std::ios::trunc);
    }
    WaitUntilCanceled();
  }
  return m_settings.fault == point;
}

void Installation::Report(std::uint32_t percentage) {
  // Drops a step back, such as 70 after 72; an equal value is still sent.
  if (percentage < m_reported) return;
  m_reported = percentage;
  m_state->ReportProgress(DeploymentProgress{DeploymentProgressState::Processing, percentage});
}

std::string Installation::Subject() const {
  if (m_manifest) {
    return "the package " + m_manifest->name + " " + FormatPackageVersion(m_manifest->version) + " from " +
           m_uri.AbsoluteUri();
  }
  return "the package from " + m_uri.AbsoluteUri();
}

Installation::Outcome Installation::Scripted(ScriptedDeployment const& script) const {
  return {script.status, script.errorCode, script.errorText, script.status == AsyncStatus::Completed};
}

Windows::Web::Http::HttpResponseMessage Installation::Download() {
  struct Done {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
  };
  // Shared with the handler, which may still be inside notify_all when this thread has seen `done`
  // and left the function.
  auto const done = std::make_shared<Done>();

  Windows::Web::Http::HttpClient client;
  auto const operation = client.GetAsync(m_uri);
  {
    std::lock_guard lock(m_downloadMutex);
    m_download = operation;
  }
  // Cancel sets its flag before it reads m_download, and here the operation is stored before the
  // flag is read. Whichever order the two threads run in, at least one of them cancels the
  // download.
  if (m_canceled.load()) operation.Cancel();
  operation.Completed([done](auto const&, AsyncStatus) {
    {
      std::lock_guard lock(done->mutex);
      done->done = true;
    }
    done->changed.notify_all();
  });
  {
    // No deadline of its own: the HTTP client's time limit ends every request, and Cancel
    // ends this one at once.
    std::unique_lock lock(done->mutex);
    done->changed.wait(lock, [&] { return done->done; });
  }
  {
    std::lock_guard lock(m_downloadMutex);
    m_download = nullptr;
  }
  client.Close();

  std::string const origin = m_uri.Host() + ":" + to_hstring(m_uri.Port());
  switch (operation.Status()) {
    case AsyncStatus::Canceled:
      // By Cancel, or by the end of the run, which aborts every request.
      throw Canceled();
    case AsyncStatus::Error:
      try {
        (void)operation.GetResults();
      } catch (...) {
        // GetResults rethrows what ended the request; its message is kept, but the code becomes
        // the one for a network failure.
        throw hresult_error(ERROR_INSTALL_NETWORK_FAILURE,
                            "it could not be downloaded: " + DescribeException(std::current_exception()).message);
      }
      break;
    default:
      break;
  }
  auto response = operation.GetResults();
  if (!response.IsSuccessStatusCode()) {
    auto const status = static_cast<std::int32_t>(response.StatusCode());
    auto const reason = response.ReasonPhrase();
    throw hresult_error(ERROR_INSTALL_NETWORK_FAILURE, "it could not be downloaded: " + origin +
                                                           " answered with HTTP status " + to_hstring(status) +
                                                           (reason.empty() ? std::string() : " (" + reason + ")"));
  }
  return response;
}

Installation::Outcome Installation::Install() {
  // Comes before the first checkpoint and the first report, so a scripted installation reports no
  // progress and ends as scripted even if it was canceled.
  if (m_settings.script) return Scripted(*m_settings.script);
  ThrowIfCanceled();
  Report(0);

  auto const response = Download();
  ThrowIfCanceled();
  auto const interrupted = [this](char const* where) {
    return Outcome{AsyncStatus::Error, E_ABORT,
                   Sentence("the installation of " + Subject() + " was interrupted " + where +
                            ", as if the process had ended there (a fault set for a test); the package manager "
                            "removes what it left when it starts again")};
  };
  if (Stops(DeploymentFault::AfterDownload)) return interrupted("after the download");
  Report(kDownloaded);

  auto const* const content = get_self<HttpContent>(response.Content());
  if (!content) throw hresult_error(E_POINTER, "it could not be downloaded: the reply has no body");
  PackageArchive archive(content->Body(), kPackageLimits);
  auto const checkpoint = [this] { ThrowIfCanceled(); };
  // The checkpoint lets a cancel end the verification early. m_manifest is passed in as well: once
  // it is set, Subject names the package and version in error texts instead of only the address.
  auto const verified = VerifyPackage(archive, kPackageLimits, m_settings.trustedPublishers, m_manifest, checkpoint);
  auto const& manifest = verified.manifest;
  std::string const versionText = FormatPackageVersion(manifest.version);
  Report(kVerified);

  PackageStore const store(m_settings.packageStore);
  // Held until Install returns, so the comparison, the unpacking and the publishing all rest on
  // the same state of the store. No lock means the wait for it was canceled.
  auto const lock = store.Acquire([this] { return m_canceled.load(); });
  if (!lock) throw Canceled();
  store.RemoveLeftovers(*lock);

  if (auto const installed = store.Find(manifest.name)) {
    // The publisher is compared before the version, so another publisher's package is refused
    // whatever its version. A record without a publisher is not compared.
    if (!installed->publisher.empty() && !SamePublisher(installed->publisher, manifest.publisher)) {
      throw hresult_error(ERROR_INSTALL_OPEN_PACKAGE_FAILED,
                          manifest.name + " is installed from another publisher, \"" + installed->publisher +
                              "\", and a package cannot change its publisher");
    }
    int const order = ComparePackageVersions(manifest.version, installed->version);
    if (order < 0) {
      throw hresult_error(ERROR_INSTALL_PACKAGE_DOWNGRADE,
                          "a higher version, " + FormatPackageVersion(installed->version) + ", is installed");
    }
    if (order == 0) {
      // The same version passes only with the same block map digest: nothing is written and the
      // installation counts as completed. With 2.0 installed, 1.9 has already been refused above,
      // and 2.1 goes on to be unpacked.
      if (installed->blockMapDigest == verified.blockMapDigest) {
        Report(100);
        return {AsyncStatus::Completed, S_OK, {}, true};  // this very package is installed already
      }
      throw hresult_error(ERROR_PACKAGE_ALREADY_EXISTS, "version " + versionText +
                                                            " is installed already with other contents; a changed "
                                                            "package needs a higher version");
    }
  }
  ThrowIfCanceled();

  std::uint64_t const needed = archive.TotalBytes();
  std::uint64_t const free = m_settings.freeSpace ? *m_settings.freeSpace : store.FreeBytes();
  if (free < needed) {
    throw hresult_error(ERROR_INSTALL_OUT_OF_DISK_SPACE, "it needs " + FormatSize(needed) + " of disk space, and " +
                                                             store.Root().string() + " has " + FormatSize(free) +
                                                             " free");
  }

  auto const staging = store.BeginStaging(*lock, manifest.name, manifest.version);
  std::uint64_t written = 0;
  // At least 1, so that a package with no bytes does not divide by zero below.
  std::uint64_t const total = std::max<std::uint64_t>(needed, 1);
  for (auto const& entry : archive.Entries()) {
    ThrowIfCanceled();
    staging->WriteFile(entry.name, entry.executable, [&](auto const& write) {
      archive.Read(entry, [&](std::string_view piece) {
        // Checked for each piece, so a cancel does not have to wait for the end of a large entry.
        ThrowIfCanceled();
        write(piece);
        written += piece.size();
      });
    });
    // Unpacking moves from 50 to 95: with 512 of 1024 bytes written, 45 * 512 / 1024 is 22 in
    // whole numbers, and 72 is reported.
    Report(kVerified + static_cast<std::uint32_t>((kUnpacked - kVerified) * written / total));
    if (Stops(DeploymentFault::MidUnpack)) {
      // Has to come before the return, so that the half-filled staging folder stays as a process
      // that died would leave it.
      staging->Abandon();
      return interrupted("while it was unpacked");
    }
    if (m_settings.fault == DeploymentFault::PauseMidUnpack) WaitUntilCanceled();
  }
  // Written after all entries, and before publishing, so the new version's folder already has its
  // record when it gets its final name.
  staging->WriteFile(std::string(kIdentityRecord), false, [&](auto const& write) {
    write(PackageStore::IdentityRecord(manifest.name, manifest.publisher, versionText, verified.blockMapDigest));
  });
  // The last point at which it stops: from here on the new version becomes current.
  ThrowIfCanceled();
  std::optional<PackageStore::PublishStep> stoppedAt;
  auto const reached = [&](PackageStore::PublishStep step) {
    DeploymentFault const point =
        step == PackageStore::PublishStep::VersionFolderMade      ? DeploymentFault::AfterStagingRenamed
        : step == PackageStore::PublishStep::CurrentRecordWritten ? DeploymentFault::BeforeFinalRename
                                                                  : DeploymentFault::AfterFinalRename;
    if (!Stops(point)) return true;
    // Stored before false stops Publish, because the switch below reads *stoppedAt to choose its
    // message.
    stoppedAt = step;
    return false;
  };
  if (!store.Publish(*lock, *staging, reached)) {
    switch (*stoppedAt) {
      case PackageStore::PublishStep::VersionFolderMade:
        return interrupted("once its staging folder had become its version's folder");
      case PackageStore::PublishStep::CurrentRecordWritten:
        return interrupted("just before the final rename");
      case PackageStore::PublishStep::CurrentSwitched:
        return interrupted("just after the final rename");
    }
  }
  Report(100);
  return {AsyncStatus::Completed, S_OK, {}, true};
}

}  // namespace winrt::impl
