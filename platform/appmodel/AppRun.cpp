#include "AppRun.h"

#include <thread>

#include "../deployment/DeploymentRuntime.h"
#include "../foundation/UnhandledError.h"
#include "../host/UiSurface.h"
#include "../popups/DialogQueue.h"
#include "../threading/ThreadPool.h"
#include "../web/HttpRuntime.h"
#include "../xaml/Frame.h"
#include "../xaml/Window.h"
#include "RoInitialize.h"

namespace winrt::impl {

namespace {

std::mutex g_runMutex;
std::shared_ptr<AppRun> g_run;

// How long the platform waits for suspension deferrals before it ends the application anyway.
constexpr auto kSuspensionDeadline = std::chrono::seconds(5);

}  // namespace

AppRun::AppRun(Host& host, std::shared_ptr<impl::PackageIdentity> package)
    : m_host(host), m_package(std::move(package)), m_dispatcher(std::make_shared<Dispatcher>()) {}

AppRun::~AppRun() = default;

std::shared_ptr<AppRun> AppRun::Current() {
  std::lock_guard lock(g_runMutex);
  return g_run;
}

std::shared_ptr<Application> AppRun::application() const {
  std::lock_guard lock(m_mutex);
  return m_application;
}

SuspensionRecord AppRun::Suspensions() const {
  std::lock_guard lock(m_mutex);
  return m_suspensions;
}

void AppRun::AdoptApplication(std::shared_ptr<Application> application) {
  std::lock_guard lock(m_mutex);
  if (m_application) {
    throw hresult_error(E_ILLEGAL_METHOD_CALL, "an application object already exists: there is one per run");
  }
  m_application = std::move(application);
}

void AppRun::Start(Windows::UI::Xaml::ApplicationInitializationCallback const& callback) {
  if (!callback) throw hresult_error(E_INVALIDARG, "Application::Start needs an initialisation callback");
  Host& host = Host::Current();
  // There is no application without its package: read it before anything starts.
  auto package = PackageIdentity::LoadManifest(host.PackageFolder() / "Package.appxmanifest");

  auto run = std::make_shared<AppRun>(host, std::move(package));
  {
    std::lock_guard lock(g_runMutex);
    if (g_run) throw hresult_error(E_ILLEGAL_METHOD_CALL, "Application::Start was called while the application runs");
    g_run = run;
  }
  std::weak_ptr<AppRun> weakRun = run;
  auto previousSink = SetUnhandledErrorSink([weakRun](ErrorInfo const& error) {
    if (auto r = weakRun.lock()) r->OnUnhandledError(error);
  });
  SetNavigationTypeResolver([weakRun](Windows::UI::Xaml::Interop::TypeName const& type) {
    auto r = weakRun.lock();
    auto app = r ? r->application() : nullptr;
    auto* provider = dynamic_cast<IXamlMetadataProvider*>(app.get());
    return provider ? provider->GetXamlType(type) : Windows::UI::Xaml::Markup::IXamlType(nullptr);
  });

  std::thread ui([&] { run->UiThreadMain(callback); });
  ui.join();

  SetNavigationTypeResolver(nullptr);
  SetUnhandledErrorSink(std::move(previousSink));
  {
    std::lock_guard lock(g_runMutex);
    g_run = nullptr;
  }
  if (run->m_loopFailure) std::rethrow_exception(run->m_loopFailure);
}

void AppRun::UiThreadMain(Windows::UI::Xaml::ApplicationInitializationCallback const& callback) {
  (void)RoInitialize(RO_INIT_SINGLETHREADED);
  m_dispatcher->AttachCurrentThread();
  m_window = make_self<Window>(m_dispatcher);
  Window::SetForCurrentThread(m_window);
  m_surface = std::make_unique<UiSurface>(m_window);

  InvokeGuarded([&] { callback(Windows::UI::Xaml::ApplicationInitializationCallbackParams{}); });
  if (application()) {
    Launch(m_host.FirstLaunch());
  } else {
    InvokeGuarded([] { throw hresult_error(E_UNEXPECTED, "the initialisation callback made no application object"); });
  }

  try {
    m_host.RunEventLoop(*m_dispatcher, *m_surface);
  } catch (...) {
    // The host could not run (a terminal it cannot drive): the application still ends in
    // order, and Start reports why on the entry thread.
    m_loopFailure = std::current_exception();
  }

  if (application()) Suspend();

  // Ending, in this order: the dispatcher takes no more work (waiting flows are dropped
  // with their handles), installations and requests in flight are aborted and their
  // threads joined (staging folders removed), pool
  // threads are joined, the window's tree is released, and only then does the host
  // restore what it took (the terminal).
  // Dialogs still open or queued end as Canceled; the flows waiting on them are then
  // dropped with the dispatcher's queue rather than resumed.
  CancelOpenDialogs();
  m_dispatcher->Stop();
  ShutdownDeployments();
  ShutdownHttpRequests();
  ThreadPool::ResetCurrent();
  // Pool work that was running until the join may have started an installation or a
  // request after the first round: they end too, before the run does.
  ShutdownDeployments();
  ShutdownHttpRequests();
  InvokeGuarded([&] { m_window->Content(nullptr); });
  m_surface.reset();
  {
    std::shared_ptr<Application> application;
    {
      std::lock_guard lock(m_mutex);
      application = std::move(m_application);
    }
    application.reset();
  }
  Window::SetForCurrentThread(nullptr);
  m_window.reset();
  m_host.OnEnded();
  m_dispatcher->DetachCurrentThread();
  RoUninitialize();
}

void AppRun::Launch(LaunchRequest const& request) {
  auto app = application();
  if (!app) return;
  Windows::ApplicationModel::Activation::LaunchActivatedEventArgs args(
      request.arguments, request.prelaunch,
      Windows::ApplicationModel::Activation::ApplicationExecutionState::NotRunning);
  InvokeGuarded([&] { app->OnLaunched(args); });
}

void AppRun::Suspend() {
  auto operation = make_self<SuspendingOperation>(std::chrono::steady_clock::now() + kSuspensionDeadline);
  Windows::ApplicationModel::SuspendingEventArgs args{Windows::ApplicationModel::SuspendingOperation(operation)};
  if (auto app = application()) InvokeGuarded([&] { app->RaiseSuspending(args); });
  // A deferral completed later (from queued work) still counts until the deadline.
  while (!operation->AllComplete() && std::chrono::steady_clock::now() < operation->Deadline()) {
    m_dispatcher->ProcessQueue();
    m_dispatcher->WaitForWork(std::chrono::milliseconds(20));
  }
  std::lock_guard lock(m_mutex);
  ++m_suspensions.suspensions;
  m_suspensions.deferralsTaken += operation->DeferralsTaken();
  m_suspensions.deferralsCompleted += operation->DeferralsCompleted();
}

void AppRun::OnUnhandledError(ErrorInfo const& error) {
  m_host.OnUnhandledError(error);
  // The surface belongs to the UI thread: the banner is drawn from there.
  m_dispatcher->Post([this, message = error.message] {
    if (m_surface) m_surface->ShowBanner(message);
  });
}

}  // namespace winrt::impl
