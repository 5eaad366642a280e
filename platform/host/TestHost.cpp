/*
 * Runs an application's entry function on its own thread while a test drives it from another:
 * start it, press keys, read the screen, quit. Start launches the thread and waits until the entry
 * reaches RunEventLoop or returns. RunEventLoop publishes its dispatcher and surface for the other
 * calls and withdraws them when Quit ends the loop. The mutex guards those pointers' publication,
 * the flags, the exit code and the recorded errors; the options need no lock, being set before the
 * thread starts and left alone while it runs.
 */
#include "TestHost.h"

#include <stdexcept>

#include "../appmodel/AppRun.h"
#include "../deployment/DeploymentTestSettings.h"
#include "../threading/Dispatcher.h"
#include "../web/HttpTestSettings.h"
#include "UiSurface.h"

namespace winrt::impl {

TestHost::TestHost() = default;

TestHost::~TestHost() {
  if (m_entryThread.joinable()) {
    Quit();
    // Still joinable here means Quit gave up waiting; destroying a joinable std::thread would
    // terminate the process.
    if (m_entryThread.joinable()) m_entryThread.detach();  // never hang a test binary
  }
}

bool TestHost::Start(Entry entry, Options options) {
  if (m_entryThread.joinable()) throw std::logic_error("TestHost::Start: already started");
  m_options = std::move(options);
  {
    std::lock_guard lock(m_mutex);
    m_loopRunning = false;
    m_quitRequested = false;
    m_exitCode.reset();
  }
  // Both settings outlive a single host object, so they are cleared first and only the options
  // given are applied; Quit clears them again.
  HttpTestSettings::Reset();
  if (m_options.httpTimeLimit) HttpTestSettings::SetTimeLimit(*m_options.httpTimeLimit);
  for (auto const& [from, to] : m_options.httpRoutes) HttpTestSettings::SetRoute(from, to);
  DeploymentTestSettings::Reset();
  if (m_options.packageStore) DeploymentTestSettings::SetPackageStore(*m_options.packageStore);
  if (m_options.trustedPublishers) DeploymentTestSettings::SetTrustedPublishers(*m_options.trustedPublishers);
  // Installed before the thread exists, so the entry finds this host from its first instruction.
  Host::Install(this);
  m_entryThread = std::thread([this, entry] {
    // Done on the entry thread because an apartment belongs to the thread that initialises it.
    if (m_options.preinitialize) (void)RoInitialize(*m_options.preinitialize);
    std::vector<std::string> storage;
    storage.push_back("corvanta");
    for (auto const& a : m_options.arguments) storage.push_back(a);
    std::vector<char*> argv;
    // Pointers are taken only once storage is full: a later push_back could reallocate and leave
    // them dangling. Two arguments give argc 3 and four pointers, the last one null.
    for (auto& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);
    int code = entry(static_cast<int>(storage.size()), argv.data());
    if (m_options.preinitialize) RoUninitialize();
    std::lock_guard lock(m_mutex);
    m_exitCode = code;
    m_changed.notify_all();
  });
  std::unique_lock lock(m_mutex);
  // An entry that returns without ever running the loop also ends the wait; Start then returns
  // true and ExitCode holds the result.
  bool started = m_changed.wait_for(lock, kDefaultDeadline, [this] { return m_loopRunning || m_exitCode; });
  lock.unlock();
  if (!started) return false;
  if (IsRunning()) return WaitUntilIdle();
  return true;
}

bool TestHost::IsRunning() const {
  std::lock_guard lock(m_mutex);
  return m_loopRunning && !m_exitCode;
}

std::optional<int> TestHost::ExitCode() const {
  std::lock_guard lock(m_mutex);
  return m_exitCode;
}

bool TestHost::PostToUi(std::function<void()> work) {
  // The lock is held across Post because RunEventLoop clears m_dispatcher under it before
  // returning, so the dispatcher cannot go away in between.
  std::lock_guard lock(m_mutex);
  if (!m_loopRunning || !m_dispatcher) return false;
  return m_dispatcher->Post(std::move(work));
}

bool TestHost::WaitUntilIdle(std::chrono::milliseconds deadline) {
  auto until = std::chrono::steady_clock::now() + deadline;
  std::shared_ptr<Dispatcher> dispatcher;
  if (auto run = Run()) dispatcher = run->dispatcher();
  if (!dispatcher) return false;
  // Idle twice in a row: work that finishes may have queued more.
  while (std::chrono::steady_clock::now() < until) {
    if (!dispatcher->WaitUntilIdle(until)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (dispatcher->IsIdle()) return true;
  }
  return false;
}

void TestHost::PressKey(Key key) {
  RunOnUi([this, key] {
    if (m_surface) m_surface->PressKey(key);
  });
  WaitUntilIdle();
}

Screen TestHost::ReadScreen() {
  return RunOnUi([this] { return m_surface ? m_surface->Render(m_options.width, m_options.height) : Screen{}; });
}

std::vector<std::string> TestHost::ScreenText() {
  std::vector<std::string> lines;
  // The range-for keeps the whole temporary Screen alive, so its texts can be moved out instead of
  // copied.
  for (auto& line : ReadScreen().lines) lines.push_back(std::move(line.text));
  return lines;
}

std::string TestHost::ScreenDump() {
  std::string dump;
  for (auto const& line : ScreenText()) {
    dump += line;
    dump += '\n';
  }
  return dump;
}

std::optional<DialogView> TestHost::OpenDialog() {
  return RunOnUi([this] { return m_surface ? m_surface->OpenDialog() : std::nullopt; });
}

std::size_t TestHost::QueuedDialogCount() {
  return RunOnUi([this] { return m_surface ? m_surface->QueuedDialogCount() : 0; });
}

std::vector<std::string> TestHost::VisibleToasts() {
  return RunOnUi([this] { return m_surface ? m_surface->VisibleToasts() : std::vector<std::string>{}; });
}

std::vector<ToastRecord> TestHost::ToastLog() {
  return RunOnUi([this] { return m_surface ? m_surface->ToastLog() : std::vector<ToastRecord>{}; });
}

void TestHost::Launch(LaunchRequest request) {
  RunOnUi([request] {
    if (auto run = AppRun::Current()) run->Launch(request);
  });
  WaitUntilIdle();
}

std::vector<ErrorInfo> TestHost::UnhandledErrors() const {
  std::lock_guard lock(m_mutex);
  return m_unhandled;
}

std::vector<std::string> TestHost::StartupErrors() const {
  std::lock_guard lock(m_mutex);
  return m_startupErrors;
}

// Must be called from a thread other than the entry's, whose end it waits for. Once that thread is
// joined, further calls just return the recorded code. On a timeout the result is empty and the
// host stays installed, since the entry may still be using it.
std::optional<int> TestHost::Quit() {
  if (!m_entryThread.joinable()) return ExitCode();
  {
    std::lock_guard lock(m_mutex);
    m_quitRequested = true;
    if (m_dispatcher) m_dispatcher->Post([] {});  // wakes the loop
  }
  m_changed.notify_all();
  std::unique_lock lock(m_mutex);
  bool ended = m_changed.wait_for(lock, std::chrono::seconds(30), [this] { return m_exitCode.has_value(); });
  lock.unlock();
  if (!ended) return std::nullopt;
  m_entryThread.join();
  Host::Install(nullptr);
  HttpTestSettings::Reset();
  DeploymentTestSettings::Reset();
  return ExitCode();
}

std::shared_ptr<AppRun> TestHost::Run() const { return AppRun::Current(); }

std::filesystem::path TestHost::PackageFolder() const { return m_options.packageFolder; }

LaunchRequest TestHost::FirstLaunch() const { return m_options.launch; }

std::optional<hresult> TestHost::ForcedRoInitializeResult() const { return m_options.roInitializeResult; }

void TestHost::RunEventLoop(Dispatcher& dispatcher, UiSurface& surface) {
  {
    std::lock_guard lock(m_mutex);
    m_dispatcher = &dispatcher;
    m_surface = &surface;
    m_loopRunning = true;
  }
  m_changed.notify_all();
  for (;;) {
    dispatcher.ProcessQueue();
    {
      std::lock_guard lock(m_mutex);
      // The flag is tested after each pass over the queue, so a quit requested before the loop
      // began ends it after one pass. The 50 ms wait bounds the delay if no post wakes it.
      if (m_quitRequested) break;
    }
    dispatcher.WaitForWork(std::chrono::milliseconds(50));
  }
  std::lock_guard lock(m_mutex);
  // Both objects belong to the caller and may be destroyed after the return, so the pointers are
  // cleared under the lock first.
  m_loopRunning = false;
  m_dispatcher = nullptr;
  m_surface = nullptr;
}

void TestHost::OnUnhandledError(ErrorInfo const& error) noexcept {
  std::lock_guard lock(m_mutex);
  m_unhandled.push_back(error);
}

void TestHost::ReportStartupError(std::string const& message) noexcept {
  std::lock_guard lock(m_mutex);
  m_startupErrors.push_back(message);
}

}  // namespace winrt::impl
