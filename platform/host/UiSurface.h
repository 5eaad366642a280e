#pragma once
// UiSurface: what a host draws and where it sends keys, one per run. It joins the
// window's tree, the input layer (focus, selection) and the renderer, and keeps the
// banners of unhandled errors. Both hosts use it the same way: the terminal draws
// Render's lines and maps its keys to PressKey; the test host does the same from tests.
//
// REQUIRES: the window's UI thread, except ShowBanner and Banners (any thread).

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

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

  // Key::Quit is the host's and does nothing here. What goes wrong goes to the
  // unhandled-error route.
  void PressKey(Key key);

  // The window as `height` lines of at most `width` columns. It also tells the input
  // layer how many rows each list got, which PageUp and PageDown move by.
  Screen Render(int width, int height);

  // An unhandled error's message, shown as a banner above the page; the newest few are kept.
  void ShowBanner(std::string message);
  // The banners' messages, newest first.
  std::vector<std::string> Banners() const;

  // What has the focus, for tests: "Button 'Load featured apps'", "ListView entry 3".
  std::string FocusedDescription() const;

 private:
  void CheckAccess() const;
  std::shared_ptr<UIElement> Root() const;

  std::shared_ptr<Window> m_window;
  // The focus follows the tree lazily: reading it brings it up to date first.
  mutable InputLayer m_input;
  Renderer m_renderer;

  mutable std::mutex m_bannerMutex;
  std::deque<std::string> m_banners;  // newest first
};

}  // namespace winrt::impl
