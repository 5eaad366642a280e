#pragma once
// One run of the application: from Application::Start until it returns. All runtime
// state belongs to the run (dispatcher, window, application object, surface), so an
// application can be started again and again in one process.

#include <atomic>
#include <exception>
#include <memory>
#include <mutex>

#include "../host/Host.h"
#include "../threading/Dispatcher.h"
#include "Application.h"
#include "Package.h"

namespace winrt::impl {

class Window;
class UiSurface;

struct SuspensionRecord {
  int suspensions = 0;
  int deferralsTaken = 0;
  int deferralsCompleted = 0;
};

class AppRun {
 public:
  AppRun(Host& host, std::shared_ptr<PackageIdentity> package);
  ~AppRun();

  // Application::Start. Throws before the UI thread starts when the package cannot be read
  // or another run is still going.
  static void Start(Windows::UI::Xaml::ApplicationInitializationCallback const& callback);

  // The run going on now, or null.
  static std::shared_ptr<AppRun> Current();

  Host& host() const noexcept { return m_host; }
  std::shared_ptr<impl::PackageIdentity> const& PackageIdentity() const noexcept { return m_package; }
  std::shared_ptr<Dispatcher> const& dispatcher() const noexcept { return m_dispatcher; }
  // REQUIRES (these three): the UI thread.
  std::shared_ptr<Window> window() const noexcept { return m_window; }
  UiSurface* surface() const noexcept { return m_surface.get(); }
  std::shared_ptr<Application> application() const;

  // A further launch (the platform launching the running application again).
  // REQUIRES: the UI thread.
  void Launch(LaunchRequest const& request);

  SuspensionRecord Suspensions() const;

  void AdoptApplication(std::shared_ptr<Application> application);

 private:
  void UiThreadMain(Windows::UI::Xaml::ApplicationInitializationCallback const& callback);
  void Suspend();
  void OnUnhandledError(ErrorInfo const& error);

  Host& m_host;
  std::shared_ptr<impl::PackageIdentity> m_package;
  std::shared_ptr<Dispatcher> m_dispatcher;
  std::shared_ptr<Window> m_window;
  std::unique_ptr<UiSurface> m_surface;

  mutable std::mutex m_mutex;
  std::shared_ptr<Application> m_application;
  SuspensionRecord m_suspensions;
  std::exception_ptr m_loopFailure;
};

}  // namespace winrt::impl
