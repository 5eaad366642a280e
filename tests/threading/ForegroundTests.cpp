// Coming back to the UI thread: resume_foreground and CoreDispatcher::RunAsync.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/foundation/Coroutine.h"
#include "platform/threading/CoreDispatcher.h"
#include "support/ErrorSink.h"
#include "support/Signal.h"
#include "support/UiThread.h"

namespace corvanta_test {
namespace {

using namespace winrt;
using namespace winrt::Windows::Foundation;
using winrt::Windows::UI::Core::CoreDispatcher;
using winrt::Windows::UI::Core::CoreDispatcherPriority;

struct Observed {
  std::atomic<bool> done{false};
  std::thread::id resumedOn;
};

// Both parameters are taken by value because the caller gets control back at the first suspension.
// The copies in the coroutine frame keep the dispatcher and the result alive until the flow ends.
fire_and_forget MoveToForeground(CoreDispatcher dispatcher, std::shared_ptr<Observed> observed) {
  co_await resume_foreground(dispatcher);
  // resumedOn is a plain field, so it is written before the atomic done. A test that has seen done
  // as true may then read the id without a lock.
  observed->resumedOn = std::this_thread::get_id();
  observed->done = true;
}

TEST(ResumeForeground, AFlowStartedElsewhereGoesOnOnTheUiThread) {
  UiThread ui;
  auto observed = std::make_shared<Observed>();
  std::thread other([&] { MoveToForeground(CoreDispatcher(ui.Dispatcher()), observed); });
  // The starting thread has ended before the test looks at the result, so the matching id comes
  // from the dispatcher's thread and not from the one that began the flow.
  other.join();
  ASSERT_TRUE(WaitUntil([&] { return observed->done.load(); }));
  EXPECT_EQ(observed->resumedOn, ui.Id());
}

TEST(ResumeForeground, AStoppedDispatcherFailsTheWaitInsteadOfHangingIt) {
  // Declared before the UI thread, so the sink is still in place while that thread is torn down.
  ScopedErrorSink errors;
  auto observed = std::make_shared<Observed>();
  {
    UiThread ui;
    // Stopping comes first, so the flow's co_await meets a dispatcher that takes no more work. The
    // resulting error leaves a coroutine that has no caller to catch it, which is why the test
    // looks for it in the sink.
    ui.Dispatcher()->Stop();
    MoveToForeground(CoreDispatcher(ui.Dispatcher()), observed);
  }
  ASSERT_TRUE(errors.WaitFor(1));
  EXPECT_EQ(errors.Errors()[0].code, RPC_E_DISCONNECTED);
  EXPECT_FALSE(observed->done.load()) << "nothing after the wait ran";
}

TEST(CoreDispatcherRunAsync, RunsTheHandlerOnTheUiThreadAndCompletes) {
  UiThread ui;
  std::thread::id ranOn;
  auto action = CoreDispatcher(ui.Dispatcher()).RunAsync(CoreDispatcherPriority::Normal, [&] {
    // ranOn is an unguarded local captured by reference. The test reads it after the action has
    // left Started, when the handler has returned.
    ranOn = std::this_thread::get_id();
  });
  ASSERT_TRUE(WaitUntil([&] { return action.Status() != AsyncStatus::Started; }));
  EXPECT_EQ(action.Status(), AsyncStatus::Completed);
  EXPECT_EQ(ranOn, ui.Id());
}

TEST(CoreDispatcherRunAsync, WorkTheDispatcherRefusesEndsAsCanceled) {
  UiThread ui;
  ui.Dispatcher()->Stop();
  bool ran = false;
  auto action = CoreDispatcher(ui.Dispatcher()).RunAsync(CoreDispatcherPriority::Normal, [&] { ran = true; });
  // There is no wait here: a refused action must already be Canceled when RunAsync returns.
  EXPECT_EQ(action.Status(), AsyncStatus::Canceled);
  EXPECT_FALSE(ran);
}

TEST(CoreDispatcherRunAsync, AHandlerThatThrowsEndsTheActionAsErrorAndIsRouted) {
  ScopedErrorSink errors;
  UiThread ui;
  auto action = CoreDispatcher(ui.Dispatcher()).RunAsync(CoreDispatcherPriority::Normal, [] {
    throw hresult_error(E_BOUNDS, "out of range");
  });
  ASSERT_TRUE(WaitUntil([&] { return action.Status() != AsyncStatus::Started; }));
  EXPECT_EQ(action.Status(), AsyncStatus::Error);
  EXPECT_EQ(action.ErrorCode(), E_BOUNDS);
  // The exception must show up twice: as the action's own error code and as a report in the sink,
  // which is waited for separately.
  ASSERT_TRUE(errors.WaitFor(1));
}

}  // namespace
}  // namespace corvanta_test
