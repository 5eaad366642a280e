#pragma once
// Host: who drives the platform. The terminal host shows the application to a person;
// the test host drives it from tests. Exactly one is current; without an installed one,
// the terminal host is used.

#include <filesystem>
#include <optional>
#include <string>

#include "../foundation/HresultError.h"

namespace winrt::impl {

class Dispatcher;
class UiSurface;

struct LaunchRequest {
  hstring arguments;
  bool prelaunch = false;
};

class Host {
 public:
  virtual ~Host() = default;

  // On the entry thread, before anything starts. An empty text lets start-up go on;
  // otherwise it is the one line the process prints before it exits non-zero.
  virtual std::string CheckCanStart() { return {}; }

  // The folder that ms-appx:/// names: where the package's files are installed.
  virtual std::filesystem::path PackageFolder() const = 0;

  // The launch the platform makes once the application object exists.
  virtual LaunchRequest FirstLaunch() const { return {}; }

  // When set, the result that RoInitialize gives (a fault the test host injects).
  virtual std::optional<hresult> ForcedRoInitializeResult() const { return std::nullopt; }

  // On the UI thread: runs the event loop until the application is to end. Work posted
  // to `dispatcher` must run; `surface` draws the window and takes keys.
  virtual void RunEventLoop(Dispatcher& dispatcher, UiSurface& surface) = 0;

  // On the UI thread, after the application has ended and its threads are joined.
  virtual void OnEnded() noexcept {}

  // Any thread: an error that reached the unhandled-error route (the surface shows it
  // as a banner as well).
  virtual void OnUnhandledError(ErrorInfo const& error) noexcept { (void)error; }

  // A start-up failure, as one line. The default writes it to stderr.
  virtual void ReportStartupError(std::string const& message) noexcept;

  static Host& Current();
  // The host for the next runs; null goes back to the terminal host.
  static void Install(Host* host) noexcept;
};

}  // namespace winrt::impl
