#pragma once
// The test host: runs the real application in-process for tests. It starts it through
// the same process entry as the terminal host, on an entry thread of its own, and lets a
// test run code on the UI thread, press keys, read the screen's lines, read the
// unhandled errors, launch again and quit. Every wait has a deadline: a test fails,
// it never hangs.

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../appmodel/RoInitialize.h"
#include "../notifications/ToastCenter.h"
#include "../popups/DialogQueue.h"
#include "Host.h"
#include "Keys.h"
#include "Screen.h"

namespace winrt::impl {

class AppRun;

class TestHost final : public Host {
 public:
  using Entry = int (*)(int, char**);

  struct Options {
    std::vector<std::string> arguments;         // the command line after the program name
    LaunchRequest launch;                       // the first launch
    std::filesystem::path packageFolder;        // where ms-appx:/// points
    std::optional<hresult> roInitializeResult;  // forced result of RoInitialize
    std::optional<RO_INIT_TYPE> preinitialize;  // the entry thread's mode before the entry runs
    // The HTTP client's time limit for this run, instead of its default.
    std::optional<std::chrono::milliseconds> httpTimeLimit;
    // Requests for the first host:port connect to the second (the catalogue host to a
    // fixture server on 127.0.0.1); TLS still checks the first host's name.
    std::vector<std::pair<std::string, std::string>> httpRoutes;
    // The package manager's store and trusted-publisher folder for this run, instead of the
    // user's own (see DeploymentTestSettings; scripts and faults are set after Start).
    std::optional<std::filesystem::path> packageStore;
    std::optional<std::filesystem::path> trustedPublishers;
    int width = 100;
    int height = 30;
  };

  static constexpr std::chrono::seconds kDefaultDeadline{10};

  TestHost();
  ~TestHost() override;
  TestHost(TestHost const&) = delete;
  TestHost& operator=(TestHost const&) = delete;

  // Starts the application and returns once its first launch has been handled and the
  // UI thread is idle, or once the process entry has returned (a start-up failure).
  // False when neither happened before the deadline.
  bool Start(Entry entry, Options options);

  bool IsRunning() const;
  // The process entry's exit code, once it has returned.
  std::optional<int> ExitCode() const;

  // Waits until the UI thread has nothing to do. False at the deadline.
  bool WaitUntilIdle(std::chrono::milliseconds deadline = kDefaultDeadline);

  // Runs f on the UI thread and gives its result; rethrows what it raises.
  template <class F>
  auto RunOnUi(F&& f) -> decltype(f()) {
    using R = decltype(f());
    auto task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(f));
    auto result = task->get_future();
    if (!PostToUi([task] { (*task)(); })) throw std::runtime_error("the application is not running");
    if (result.wait_for(kDefaultDeadline) != std::future_status::ready) {
      throw std::runtime_error("the UI thread did not run the work before the deadline");
    }
    return result.get();
  }

  // Queues f on the UI thread as platform work: what it raises goes to the
  // unhandled-error route, as from any event handler. False when not running.
  bool Post(std::function<void()> f) { return PostToUi(std::move(f)); }

  // A key, as the user presses it; returns once the UI thread is idle again.
  void PressKey(Key key);
  // The screen as the host would draw it now.
  Screen ReadScreen();
  std::vector<std::string> ScreenText();
  // The screen's lines joined by newlines, for messages and substring checks.
  std::string ScreenDump();

  // The open message dialog (title, content, command labels, focused button), or none,
  // and how many dialogs wait behind it. Dialogs are answered with PressKey.
  std::optional<DialogView> OpenDialog();
  std::size_t QueuedDialogCount();
  // The toasts in view now, newest first, each its texts joined by "\n"; and every toast
  // shown in this run, in order, with the thread that showed it.
  std::vector<std::string> VisibleToasts();
  std::vector<ToastRecord> ToastLog();

  // Launches the running application again.
  void Launch(LaunchRequest request);

  std::vector<ErrorInfo> UnhandledErrors() const;
  std::vector<std::string> StartupErrors() const;

  // Ends the application as a user quitting would, and waits for the process entry to
  // return. Gives the exit code (nullopt when it did not end before the deadline).
  std::optional<int> Quit();

  std::shared_ptr<AppRun> Run() const;

  // Host
  std::string CheckCanStart() override { return {}; }
  std::filesystem::path PackageFolder() const override;
  LaunchRequest FirstLaunch() const override;
  std::optional<hresult> ForcedRoInitializeResult() const override;
  void RunEventLoop(Dispatcher& dispatcher, UiSurface& surface) override;
  void OnUnhandledError(ErrorInfo const& error) noexcept override;
  void ReportStartupError(std::string const& message) noexcept override;

 private:
  bool PostToUi(std::function<void()> work);

  Options m_options;
  std::thread m_entryThread;
  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_loopRunning = false;
  bool m_quitRequested = false;
  std::optional<int> m_exitCode;
  std::vector<ErrorInfo> m_unhandled;
  std::vector<std::string> m_startupErrors;
  Dispatcher* m_dispatcher = nullptr;
  UiSurface* m_surface = nullptr;
};

}  // namespace winrt::impl
