#pragma once
// UiSurface: what a host draws and where it sends keys, one per run. It joins the
// window's tree, the input layer (focus, selection) and the renderer, and keeps the
// banners of unhandled errors. Both hosts use it the same way: the terminal draws
// Render's lines and maps its keys to PressKey; the test host does the same from tests.
//
// The surface also holds the run's message dialogs (the UI thread's dialog queue: the
// open one is drawn over the page and takes the keys) and its toasts (drawn in the
// top-right corner for a few seconds). Both go with the surface: dialogs still open then
// end as Canceled.
//
// REQUIRES: the window's UI thread, except where said.

#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "../notifications/ToastCenter.h"
#include "../popups/DialogQueue.h"
#include "InputLayer.h"
#include "Keys.h"
#include "Renderer.h"
#include "Screen.h"

namespace winrt::impl {

class Window;
class UIElement;

class UiSurface {
 public:
  explicit UiSurface(std::shared_ptr<Window> window);
  ~UiSurface();
  UiSurface(UiSurface const&) = delete;
  UiSurface& operator=(UiSurface const&) = delete;

  // Key::Quit is the host's and does nothing here. While a dialog is open, every key is
  // the dialog's. What goes wrong goes to the unhandled-error route.
  void PressKey(Key key);

  // The window as `height` lines of at most `width` columns, with the open dialog and the
  // toasts over it. It also tells the input layer how many rows each list got, which
  // PageUp and PageDown move by.
  Screen Render(int width, int height);

  // An unhandled error's message, shown as a banner above the page; the newest few are
  // kept. Any thread (these two).
  void ShowBanner(std::string message);
  // The banners' messages, newest first.
  std::vector<std::string> Banners() const;

  // What has the focus, for tests: "Button 'Load featured apps'", "ListView entry 3",
  // "Dialog button 'Install'" while a dialog is open.
  std::string FocusedDescription() const;

  // The open dialog, or none, and how many dialogs wait behind it.
  std::optional<DialogView> OpenDialog() const;
  std::size_t QueuedDialogCount() const;

  // The toasts in view now, newest first, each its texts joined by "\n".
  std::vector<std::string> VisibleToasts();
  // Every toast shown in this run, in order, with the thread that showed it. Any thread.
  std::vector<ToastRecord> ToastLog() const;
  // The time toasts are measured by (tests set one); null goes back to the steady clock.
  void SetClock(ToastCenter::Clock clock);
  // When the drawing next changes by itself (a toast's time is up), or none.
  std::optional<std::chrono::steady_clock::time_point> NextRedraw() const;

 private:
  void CheckAccess() const;
  std::shared_ptr<UIElement> Root() const;
  std::shared_ptr<Dispatcher> OwningDispatcher() const;

  std::shared_ptr<Window> m_window;
  // The focus follows the tree lazily: reading it brings it up to date first.
  mutable InputLayer m_input;
  Renderer m_renderer;
  std::shared_ptr<DialogQueue> m_dialogs;
  std::shared_ptr<ToastCenter> m_toasts;

  mutable std::mutex m_bannerMutex;
  std::deque<std::string> m_banners;  // newest first
};

}  // namespace winrt::impl
