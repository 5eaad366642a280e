#pragma once
// A UI thread with a window and its surface, built by hand (no application run): a page
// with one button, whose clicks are counted, so a test can tell whether a key reached the
// page. The surface's toasts are measured by a clock the test moves.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/PropertyValue.h"
#include "platform/host/UiSurface.h"
#include "platform/xaml/Button.h"
#include "platform/xaml/Panel.h"
#include "platform/xaml/TextBlock.h"
#include "platform/xaml/Window.h"
#include "support/ErrorSink.h"
#include "support/UiThread.h"

namespace corvanta_test {

class SurfaceFixture : public ::testing::Test {
 protected:
  using TimePoint = std::chrono::steady_clock::time_point;
  static constexpr int kWidth = 80;
  static constexpr int kHeight = 24;

  void SetUp() override {
    ui.Run([this] {
      auto panel = winrt::make_self<winrt::impl::StackPanel>();
      auto label = winrt::make_self<winrt::impl::TextBlock>();
      label->Text("App version: 2.5.17.0");
      panel->AppendChild(label);
      auto button = winrt::make_self<winrt::impl::Button>();
      button->Content(winrt::box_value("Load featured apps"));
      button->Click([clicks = m_clicks](winrt::Windows::Foundation::IInspectable const&,
                                        winrt::Windows::UI::Xaml::RoutedEventArgs const&) { ++*clicks; });
      panel->AppendChild(button);
      window = winrt::make_self<winrt::impl::Window>(ui.Dispatcher());
      window->Content(panel);
      surface = std::make_unique<winrt::impl::UiSurface>(window);
      surface->SetClock([this] {
        // Toasts are put in view by the UI thread alone, whichever thread showed them.
        if (std::this_thread::get_id() != ui.Id()) m_clockReadElsewhere = true;
        return m_now;
      });
    });
  }

  void TearDown() override {
    EXPECT_FALSE(m_clockReadElsewhere) << "the surface's clock was read off the UI thread";
    auto const release = [this] {
      surface.reset();
      window.reset();
    };
    // A test that stopped the dispatcher (as the end of a run does) leaves nothing running
    // there: the objects go from here.
    if (ui.Dispatcher()->IsStopped()) {
      release();
    } else {
      ui.Run(release);
    }
  }

  void Press(std::initializer_list<winrt::impl::Key> keys) {
    std::vector<winrt::impl::Key> const list(keys);
    ui.Run([&] {
      for (auto key : list) surface->PressKey(key);
    });
  }

  winrt::impl::Screen Render(int width = kWidth, int height = kHeight) {
    return ui.Run([&] { return surface->Render(width, height); });
  }

  std::optional<winrt::impl::DialogView> OpenDialog() {
    return ui.Run([&] { return surface->OpenDialog(); });
  }
  std::size_t Queued() {
    return ui.Run([&] { return surface->QueuedDialogCount(); });
  }
  std::vector<std::string> Toasts() {
    return ui.Run([&] { return surface->VisibleToasts(); });
  }
  std::string Focus() {
    return ui.Run([&] { return surface->FocusedDescription(); });
  }

  // Moves the surface's clock. The clock is read on the UI thread only, so it is moved there.
  void Advance(std::chrono::milliseconds by) {
    ui.Run([&] { m_now += by; });
  }
  TimePoint Now() {
    return ui.Run([&] { return m_now; });
  }

  int Clicks() const { return *m_clicks; }

  ScopedErrorSink errors;  // outlives the UI thread, which reports to it
  UiThread ui;
  std::shared_ptr<winrt::impl::Window> window;
  std::unique_ptr<winrt::impl::UiSurface> surface;

 private:
  std::shared_ptr<std::atomic<int>> m_clicks = std::make_shared<std::atomic<int>>(0);
  TimePoint m_now{std::chrono::hours(1)};
  std::atomic<bool> m_clockReadElsewhere{false};
};

// The focused text of the screen, or empty.
inline std::string FocusedText(winrt::impl::Screen const& screen) {
  std::string focused;
  for (auto const& line : screen.lines) {
    if (line.focusEnd > line.focusBegin) {
      if (!focused.empty()) focused += '\n';
      focused += line.text.substr(line.focusBegin, line.focusEnd - line.focusBegin);
    }
  }
  return focused;
}

inline bool Shows(winrt::impl::Screen const& screen, std::string_view text) {
  for (auto const& line : screen.lines) {
    if (line.text.find(text) != std::string::npos) return true;
  }
  return false;
}

}  // namespace corvanta_test
