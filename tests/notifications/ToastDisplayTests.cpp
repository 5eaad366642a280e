// Toasts on a surface: shown from any thread, drawn by the UI thread in the top-right
// corner, newest first, at most three, each for a few seconds; every one recorded.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "host/SurfaceFixture.h"
#include "platform/host/Sanitize.h"
#include "platform/notifications/ToastCenter.h"
#include "platform/notifications/ToastContentBuilder.h"

namespace winrt::impl {
namespace {

using namespace std::chrono_literals;
using corvanta_test::Shows;
using Windows::UI::Notifications::ToastContentBuilder;

// Names no surface, so the same call serves the UI thread, another thread and a test that has no
// surface.
void ShowToast(std::string const& text) { ToastContentBuilder().AddText(text).Show(); }

class ToastTest : public corvanta_test::SurfaceFixture {};

TEST_F(ToastTest, ShownFromAnotherThreadItReachesTheSurfaceThroughTheUiThread) {
  ASSERT_TRUE(ui.Hold());  // what the pool thread queues waits behind this
  std::thread::id poolThread;
  std::thread pool([&] {
    poolThread = std::this_thread::get_id();
    ShowToast("Started downloading Alpha");
  });
  // Joining first makes `poolThread` readable here and shows that Show() returns while the UI
  // thread is still held.
  pool.join();

  // Recorded at once, with the thread that showed it; drawn once the UI thread has run.
  auto const log = surface->ToastLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].thread, poolThread);
  EXPECT_EQ(log[0].texts, (std::vector<hstring>{"Started downloading Alpha"}));
  EXPECT_EQ(log[0].xml, ToastContentBuilder().AddText("Started downloading Alpha").GetXml().GetXml());

  ui.Release();
  EXPECT_EQ(Toasts(), (std::vector<std::string>{"Started downloading Alpha"}));
  auto const screen = Render();
  // A toast takes three rows with its text in the middle one, so the newest toast's text is in row
  // 1.
  ASSERT_GE(screen.lines.size(), 3u);
  EXPECT_TRUE(screen.lines[1].text.ends_with(" | Started downloading Alpha |")) << screen.lines[1].text;
  // The row ends with the toast's bar and is as wide as the surface, which puts the bar in the
  // last column.
  EXPECT_EQ(DisplayWidth(screen.lines[1].text), static_cast<std::size_t>(kWidth));
}

TEST_F(ToastTest, ShownOnTheUiThreadItIsInViewAtOnce) {
  // Showing and reading share one piece of work, so nothing posted to the UI thread can run
  // between them.
  auto const shown = ui.Run([&] {
    ShowToast("Alpha installed");
    return surface->VisibleToasts();
  });
  EXPECT_EQ(shown, (std::vector<std::string>{"Alpha installed"}));
  EXPECT_EQ(surface->ToastLog().at(0).thread, ui.Id());
}

TEST_F(ToastTest, AToastGoesAfterItsTime) {
  ui.Run([] { ShowToast("Alpha installed"); });
  auto const shownAt = Now();
  // The exact match needs the clock to stand still between the show and Now(); the surface asks to
  // be redrawn at the moment the toast ends.
  EXPECT_EQ(ui.Run([&] { return surface->NextRedraw(); }), shownAt + ToastCenter::kLifetime);
  // Tests both sides of the limit: one millisecond before its lifetime is up the toast is in view,
  // and at exactly its lifetime it is gone.
  Advance(ToastCenter::kLifetime - 1ms);
  EXPECT_EQ(Toasts(), (std::vector<std::string>{"Alpha installed"}));
  Advance(1ms);
  EXPECT_TRUE(Toasts().empty());
  EXPECT_FALSE(Shows(Render(), "Alpha installed"));
  // With no toast left to expire there is no next redraw to wait for.
  EXPECT_FALSE(ui.Run([&] { return surface->NextRedraw(); }));
  EXPECT_EQ(surface->ToastLog().size(), 1u);  // the record stays
}

TEST_F(ToastTest, NewestFirstAndAtMostThree) {
  for (auto const* name : {"A", "B", "C", "D"}) {
    ui.Run([&] { ShowToast(std::string("toast ") + name); });
    // The toasts are shown at 0, 1, 2 and 3 seconds, and the clock stands at 4 when the loop ends.
    Advance(1s);
  }
  EXPECT_EQ(Toasts(), (std::vector<std::string>{"toast D", "toast C", "toast B"}));
  auto const screen = Render();
  ASSERT_GE(screen.lines.size(), 9u);
  EXPECT_TRUE(screen.lines[1].text.ends_with("| toast D |"));
  EXPECT_TRUE(screen.lines[4].text.ends_with("| toast C |"));
  EXPECT_TRUE(screen.lines[7].text.ends_with("| toast B |"));
  // A is four seconds old here, and C is still in view at that age below, so A is missing because
  // of the limit of three and not because its time is up.
  EXPECT_FALSE(Shows(screen, "toast A"));

  // The clock moves to 6 seconds: B is five seconds old and goes, C is four and stays.
  Advance(2s);  // B was shown five seconds ago
  EXPECT_EQ(Toasts(), (std::vector<std::string>{"toast D", "toast C"}));

  std::vector<hstring> logged;
  for (auto const& record : surface->ToastLog()) logged.push_back(record.texts.at(0));
  EXPECT_EQ(logged, (std::vector<hstring>{"toast A", "toast B", "toast C", "toast D"}));
}

TEST_F(ToastTest, HostileToastTextIsDrawnHarmlessly) {
  ui.Run([] { ToastContentBuilder().AddText("\x1b[2Jtitle\x07").AddText("csi\xc2\x9bH\rcr").Show(); });
  // The two lines are joined with a line feed. ESC and BEL are already replaced, since XML cannot
  // carry them, but U+009B (the bytes C2 9B) and the carriage return are still there; drawing
  // replaces those, as the last two checks show.
  EXPECT_EQ(Toasts(), (std::vector<std::string>{"\ufffd[2Jtitle\ufffd\ncsi\xc2\x9bH\rcr"}));
  auto const screen = Render();
  for (auto const& line : screen.lines) {
    // Sanitizing a drawn line again must change nothing.
    EXPECT_EQ(SanitizeForTerminal(line.text), line.text);
    // The cast matters where char is signed: the bytes of U+FFFD would be negative and fail the
    // comparison.
    for (char c : line.text) EXPECT_GE(static_cast<unsigned char>(c), 0x20) << line.text;
  }
  EXPECT_TRUE(Shows(screen, "| \ufffd[2Jtitle\ufffd |"));
  EXPECT_TRUE(Shows(screen, "| csi\ufffdH\u240dcr"));
}

// Uses no fixture, so there is no surface and no current toast center; showing a toast must then
// do nothing and not throw.
TEST(ToastWithoutARunTest, GoesNowhere) {
  EXPECT_FALSE(ToastCenter::Current());
  EXPECT_NO_THROW(ShowToast("nobody sees this"));
}

}  // namespace
}  // namespace winrt::impl
