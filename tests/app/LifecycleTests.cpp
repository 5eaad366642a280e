// Suspension and the end of the application.

#include <gtest/gtest.h>

#include "platform/appmodel/AppRun.h"
#include "platform/foundation/Coroutine.h"
#include "support/AppFixture.h"

namespace corvanta_test {
namespace {

using namespace winrt;
using namespace winrt::Windows::Foundation;

TEST_F(AppTest, QuittingSuspendsOnceWithACompletedDeferralAndExitsZero) {
  StartApp(OptionsFor(package));
  // Kept in a local because host.Run() gives null once the application has quit, while the
  // suspension record is read after that.
  auto run = host.Run();
  EXPECT_EQ(run->Suspensions().suspensions, 0);
  EXPECT_EQ(host.Quit(), std::optional<int>(0));
  auto record = run->Suspensions();
  EXPECT_EQ(record.suspensions, 1);
  EXPECT_EQ(record.deferralsTaken, 1);
  EXPECT_EQ(record.deferralsCompleted, 1);
  EXPECT_EQ(host.Run(), nullptr);
}

// Sets its flag when destroyed: tells whether a flow's locals were released.
struct DestroyedFlag {
  // Shared with the test, so the result can still be read after the flow that held this object is
  // gone.
  std::shared_ptr<std::atomic<bool>> flag;
  ~DestroyedFlag() { flag->store(true); }
};

// Takes its arguments by value because the flow outlives the call that starts it; references would
// dangle after the first wait. The two flags tell the endings apart: a flow dropped while waiting
// sets only `destroyed`, a resumed one sets both.
fire_and_forget WaitForever(IAsyncOperation<int> operation, std::shared_ptr<std::atomic<bool>> destroyed,
                            std::shared_ptr<std::atomic<bool>> resumed) {
  DestroyedFlag guard{destroyed};
  co_await operation;
  resumed->store(true);
}

TEST_F(AppTest, QuittingWhileAFlowWaitsDropsTheFlowAndExitsZero) {
  StartApp(OptionsFor(package));
  auto [operation, state] = impl::MakeAsync<IAsyncOperation<int>>();
  auto destroyed = std::make_shared<std::atomic<bool>>(false);
  auto resumed = std::make_shared<std::atomic<bool>>(false);
  host.RunOnUi([&, op = operation] { WaitForever(op, destroyed, resumed); });
  // The test gives up its own handle and keeps just `state`, through which it completes the
  // operation later.
  operation = nullptr;
  EXPECT_FALSE(destroyed->load());

  EXPECT_EQ(host.Quit(), std::optional<int>(0));
  // The operation finishes after the end: the flow is released, never resumed.
  state->Complete(7);
  EXPECT_TRUE(destroyed->load());
  EXPECT_FALSE(resumed->load());
}

TEST_F(AppTest, TheApplicationCanBeStartedAgainInTheSameProcess) {
  StartApp(OptionsFor(package));
  EXPECT_EQ(host.Quit(), std::optional<int>(0));
  TempPackage second("3.1.4.0");
  StartApp(OptionsFor(second));
  EXPECT_NE(host.ScreenDump().find("App version: 3.1.4"), std::string::npos);
}

}  // namespace
}  // namespace corvanta_test
