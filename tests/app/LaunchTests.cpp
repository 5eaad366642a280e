// Launch: the root frame, prelaunch, navigation and its failure.

#include <gtest/gtest.h>

#include "platform/appmodel/AppRun.h"
#include "platform/foundation/PropertyValue.h"
#include "platform/xaml/TextBlock.h"
#include "support/AppFixture.h"

namespace corvanta_test {
namespace {

using namespace winrt;
using namespace winrt::Windows::UI::Xaml;
using namespace winrt::Windows::UI::Xaml::Controls;

// A snapshot of the UI thread's window, filled by ReadWindow and compared on the test thread. The
// defaults describe a window without a frame. `frame` and `page` are borrowed pointers that keep
// nothing alive: compare them between snapshots to tell a kept object from a new one, but do not
// dereference them.
struct WindowState {
  bool hasFrame = false;
  bool frameHasPage = false;
  std::size_t navigationFailedHandlers = 0;
  int activations = 0;
  impl::Object* frame = nullptr;
  impl::Object* page = nullptr;
};

// Must run on the UI thread, because the window is looked up for the calling thread; the tests
// pass it to host.RunOnUi. The activation count is read before the frame is checked, so it holds
// even when there is no frame.
WindowState ReadWindow() {
  WindowState state;
  auto window = impl::Window::ForCurrentThread();
  state.activations = window->ActivationCount();
  auto frame = RootFrame();
  if (!frame) return state;
  state.hasFrame = true;
  state.frame = frame.get_abi().get();
  state.navigationFailedHandlers = get_self<impl::Frame>(frame)->NavigationFailedHandlerCount();
  // try_as gives null both for an empty frame and for content of another kind, so frameHasPage is
  // false in either case.
  auto page = frame.Content().try_as<Page>();
  state.frameHasPage = static_cast<bool>(page);
  state.page = page ? page.get_abi().get() : nullptr;
  return state;
}

// Needs a root frame that has already navigated with a string: a parameter of another type makes
// unbox_value throw. Like ReadWindow, it runs on the UI thread.
hstring NavigationParameter() {
  return unbox_value<hstring>(get_self<impl::Frame>(RootFrame())->LastNavigationParameter());
}

TEST_F(AppTest, ALaunchOnAnEmptyWindowMakesOneFrameNavigatesAndActivates) {
  auto options = OptionsFor(package);
  options.launch = {"some arguments", false};
  StartApp(options);
  auto state = host.RunOnUi(ReadWindow);
  EXPECT_TRUE(state.hasFrame);
  EXPECT_TRUE(state.frameHasPage);
  EXPECT_EQ(state.navigationFailedHandlers, 1u);
  EXPECT_EQ(state.activations, 1);
  auto parameter = host.RunOnUi(NavigationParameter);
  EXPECT_EQ(parameter, "some arguments");
}

TEST_F(AppTest, APrelaunchPreparesTheFrameOnlyAndTheNextLaunchShowsThePage) {
  auto options = OptionsFor(package);
  // The second value marks the launch as a prelaunch.
  options.launch = {"", true};
  StartApp(options);
  auto prepared = host.RunOnUi(ReadWindow);
  EXPECT_TRUE(prepared.hasFrame);
  EXPECT_FALSE(prepared.frameHasPage);
  EXPECT_EQ(prepared.navigationFailedHandlers, 1u);
  EXPECT_EQ(prepared.activations, 0);

  host.Launch({"second", true});  // a prelaunch on a prepared window changes nothing
  auto unchanged = host.RunOnUi(ReadWindow);
  EXPECT_EQ(unchanged.frame, prepared.frame);
  EXPECT_FALSE(unchanged.frameHasPage);
  EXPECT_EQ(unchanged.activations, 0);

  host.Launch({"third", false});
  auto shown = host.RunOnUi(ReadWindow);
  EXPECT_EQ(shown.frame, prepared.frame) << "the prepared frame is used, not a new one";
  EXPECT_EQ(shown.navigationFailedHandlers, 1u) << "no second subscription";
  EXPECT_TRUE(shown.frameHasPage);
  // One activation in total: the two prelaunches before this launch added none.
  EXPECT_EQ(shown.activations, 1);
  auto parameter = host.RunOnUi(NavigationParameter);
  EXPECT_EQ(parameter, "third");
}

TEST_F(AppTest, ALaunchWhileThePageIsShownOnlyActivatesAgain) {
  StartApp(OptionsFor(package));
  auto first = host.RunOnUi(ReadWindow);
  host.Launch({"ignored", false});
  auto second = host.RunOnUi(ReadWindow);
  EXPECT_EQ(second.frame, first.frame);
  EXPECT_EQ(second.page, first.page) << "the page is not made again";
  // One activation comes from the start and one from the second launch.
  EXPECT_EQ(second.activations, 2);
}

TEST_F(AppTest, AWindowHoldingAnotherElementGetsANewFrame) {
  auto options = OptionsFor(package);
  options.launch = {"", true};
  StartApp(options);
  // Puts an element that is no frame in place of the prepared one, so the next launch has no frame
  // to reuse. The single handler counted below therefore belongs to a frame made by that launch.
  host.RunOnUi([] { Window::Current().Content(TextBlock()); });
  host.Launch({"", false});
  auto state = host.RunOnUi(ReadWindow);
  EXPECT_TRUE(state.hasFrame);
  EXPECT_TRUE(state.frameHasPage);
  EXPECT_EQ(state.navigationFailedHandlers, 1u);
  EXPECT_EQ(state.activations, 1);
}

TEST_F(AppTest, AWindowAlreadyHoldingAFrameKeepsIt) {
  auto options = OptionsFor(package);
  options.launch = {"", true};
  StartApp(options);
  // The local Frame ends with the lambda, but the window's content still holds the object, so its
  // address stays good for the comparison below.
  auto* ownFrame = host.RunOnUi([] {
    Frame frame;
    Window::Current().Content(frame);
    return frame.get_abi().get();
  });
  host.Launch({"", false});
  auto state = host.RunOnUi(ReadWindow);
  EXPECT_EQ(state.frame, ownFrame);
  EXPECT_EQ(state.navigationFailedHandlers, 0u) << "only frames the application makes are subscribed";
  EXPECT_TRUE(state.frameHasPage);
  EXPECT_EQ(state.activations, 1);
}

TEST_F(AppTest, ANavigationFailureReachesTheUnhandledErrorRouteAndTheApplicationGoesOn) {
  StartApp(OptionsFor(package));
  // The navigation is posted, so the test waits for idle before it reads the errors; read earlier,
  // the list could still be empty.
  host.Post([] { RootFrame().Navigate(Interop::TypeName{"Corvanta.NoSuchPage", Interop::TypeKind::Custom}); });
  ASSERT_TRUE(host.WaitUntilIdle());
  auto errors = host.UnhandledErrors();
  // Fatal on purpose: errors[0] below must not be read from an empty list.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].message, "Failed to load Page Corvanta.NoSuchPage");
  EXPECT_EQ(errors[0].code, E_FAIL);
  EXPECT_NE(host.ScreenDump().find("Failed to load Page Corvanta.NoSuchPage"), std::string::npos);
  EXPECT_TRUE(host.RunOnUi(ReadWindow).frameHasPage) << "the page shown before stays";
}

// The markup is replaced before the start because the launch itself loads the page. The frame is
// already in the window when the navigation fails, which is why the test expects a frame without a
// page.
TEST_F(AppTest, APageWhoseMarkupFailsIsAFailedNavigationOfThatPage) {
  package.WriteFile("MainPage.xaml", "<Page><Nonsense/></Page>");
  StartApp(OptionsFor(package));
  auto errors = host.UnhandledErrors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].message, "Failed to load Page Corvanta.MainPage");
  auto state = host.RunOnUi(ReadWindow);
  EXPECT_TRUE(state.hasFrame);
  EXPECT_FALSE(state.frameHasPage);
  EXPECT_EQ(state.activations, 0) << "the error leaves the launch before the window is activated";
}

}  // namespace
}  // namespace corvanta_test
