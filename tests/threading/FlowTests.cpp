/*
 * Checks how fire_and_forget coroutines behave around co_await: which thread they go on, where
 * their errors end up and when their frames are destroyed. A test makes an action or operation
 * together with the state that finishes it, starts a flow that waits on the first, then completes,
 * fails or cancels it and reads what the flow logged. Flows started on the UiThread should resume
 * through its dispatcher, while those started on the bare test thread resume inside the completing
 * call. The error sink must exist before the UI thread and outlive it. Log and flags are shared
 * pointers, because a flow can outlast the call that started it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Coroutine.h"
#include "platform/foundation/Strings.h"
#include "support/ErrorSink.h"
#include "support/Signal.h"
#include "support/UiThread.h"

namespace winrt {
namespace {

using corvanta_test::ScopedErrorSink;
using corvanta_test::Signal;
using corvanta_test::UiThread;
using Windows::Foundation::AsyncStatus;
using Windows::Foundation::IAsyncAction;
using Windows::Foundation::IAsyncOperation;
using Windows::Foundation::IAsyncOperationWithProgress;

// What a flow did, in order, and where.
struct FlowLog {
  // Text and thread id are added under one lock, so the same index in both vectors always
  // describes the same step.
  void Step(std::string step) {
    std::lock_guard lock(mutex);
    steps.push_back(std::move(step));
    threads.push_back(std::this_thread::get_id());
  }
  // Returns a copy, so a test can compare it while a flow on another thread may still be adding
  // steps.
  std::vector<std::string> Steps() {
    std::lock_guard lock(mutex);
    return steps;
  }
  std::thread::id ThreadOf(std::size_t step) {
    std::lock_guard lock(mutex);
    // A step that was not reached gives the default id, which matches no running thread, so a
    // comparison with a real thread fails instead of reading past the end.
    return step < threads.size() ? threads[step] : std::thread::id();
  }

  std::mutex mutex;
  std::vector<std::string> steps;
  std::vector<std::thread::id> threads;
  Signal done;
};

// Tells when a flow's frame is destroyed: a local of the flow.
struct DestroyedFlag {
  explicit DestroyedFlag(std::shared_ptr<std::atomic<bool>> flag) : m_flag(std::move(flag)) {}
  // A copy would set the flag when it died, while the flow's frame was still alive.
  DestroyedFlag(DestroyedFlag const&) = delete;
  DestroyedFlag& operator=(DestroyedFlag const&) = delete;
  ~DestroyedFlag() { *m_flag = true; }

 private:
  // Shared with the test, which reads the flag after the frame that held this object is gone.
  std::shared_ptr<std::atomic<bool>> m_flag;
};

// Parameters are taken by value because a coroutine keeps them in its frame. References could
// dangle once the starter's call has returned and the flow is still waiting.
fire_and_forget WaitOnce(IAsyncAction action, std::shared_ptr<FlowLog> log) {
  log->Step("before");
  co_await action;
  log->Step("after");
  log->done.Raise();
}

// The second wait begins after a resumption, so it shows whether the flow still has its context
// then, and not just at its start.
fire_and_forget WaitTwice(IAsyncAction first, IAsyncAction second, std::shared_ptr<FlowLog> log) {
  log->Step("before");
  co_await first;
  log->Step("first");
  co_await second;
  log->Step("second");
  log->done.Raise();
}

fire_and_forget WaitForValues(IAsyncOperation<int> operation, IAsyncOperationWithProgress<int, int> withProgress,
                              std::shared_ptr<FlowLog> log) {
  int const a = co_await operation;
  int const b = co_await withProgress;
  // Logs once, after both waits, so the recorded thread is the one on which the second wait ended.
  log->Step(winrt::to_hstring(a) + "+" + winrt::to_hstring(b));
  log->done.Raise();
}

fire_and_forget WaitWhileHolding(IAsyncAction action, std::shared_ptr<std::atomic<bool>> destroyed,
                                 std::shared_ptr<FlowLog> log) {
  // Declared before the wait, so it lives in the suspended frame and is destroyed with it, whether
  // or not the flow is resumed.
  DestroyedFlag local(std::move(destroyed));
  log->Step("before");
  co_await action;
  log->Step("after");
}

class FlowTest : public ::testing::Test {
 protected:
  // Gives the action for a flow to wait on and the state behind it, through which the test
  // completes, fails or cancels it.
  static std::pair<IAsyncAction, std::shared_ptr<impl::AsyncState<impl::NoResult>>> MakeAction() {
    return impl::MakeAsync<IAsyncAction>();
  }
  // Finishes the action from a thread of its own, which is neither the UI thread nor the
  // test's; gives that thread's id.
  template <class F>
  static std::thread::id FinishElsewhere(F finish) {
    std::thread::id id;
    std::thread([&] {
      id = std::this_thread::get_id();
      finish();
    }).join();
    // The join makes the id safe to read, and also means that anything the finishing call ran on
    // that thread is over by now.
    return id;
  }

  ScopedErrorSink m_sink;  // outlives the UI thread, which reports to it
  UiThread m_ui;
};

TEST_F(FlowTest, FlowRunsWithinItsStartersCallUntilItsFirstWait) {
  auto actionMade = MakeAction();
  auto& action = actionMade.first;
  auto& state = actionMade.second;
  auto log = std::make_shared<FlowLog>();
  m_ui.Run([&] {
    WaitOnce(action, log);
    // The action is unfinished, so the flow has suspended at its wait and handed control back
    // after one step.
    EXPECT_EQ(log->Steps(), (std::vector<std::string>{"before"}));
    EXPECT_EQ(log->ThreadOf(0), std::this_thread::get_id());
  });
  // Lets the flow run to its end, so that it is not left suspended when the test is over.
  state->Complete({});
  ASSERT_TRUE(log->done.Wait());
}

TEST_F(FlowTest, WaitOnAFinishedOperationGoesOnAtOnceWithoutGivingUpTheThread) {
  auto actionMade = MakeAction();
  auto& action = actionMade.first;
  auto& state = actionMade.second;
  state->Complete({});
  auto log = std::make_shared<FlowLog>();
  auto markerRan = std::make_shared<std::atomic<bool>>(false);
  m_ui.Run([&] {
    // The marker is queued before the flow starts, and the UI thread is busy with this very call.
    // If the wait went through the queue, the flow would still be unfinished when WaitOnce
    // returned.
    m_ui.Dispatcher()->Post([markerRan] { *markerRan = true; });
    WaitOnce(action, log);
    // The whole flow has run within this call, before the work queued ahead of it.
    EXPECT_EQ(log->Steps(), (std::vector<std::string>{"before", "after"}));
    EXPECT_FALSE(*markerRan);
  });
  EXPECT_EQ(log->ThreadOf(1), m_ui.Id());
}

TEST_F(FlowTest, WaitStartedOnTheUiThreadResumesOnTheUiThread) {
  auto firstMade = MakeAction();
  auto& first = firstMade.first;
  auto& firstState = firstMade.second;
  auto secondMade = MakeAction();
  auto& second = secondMade.first;
  auto& secondState = secondMade.second;
  std::weak_ptr<impl::Object> observer = firstState;
  auto log = std::make_shared<FlowLog>();
  m_ui.Run([&] { WaitTwice(first, second, log); });

  std::thread::id const completer = FinishElsewhere([&] { firstState->Complete({}); });
  // Lets the flow resume and suspend again at its second wait. Without this, the second action
  // might already be finished when the flow reached it, and no second resumption would be tested.
  ASSERT_TRUE(m_ui.WaitUntilIdle());
  FinishElsewhere([&] { secondState->Complete({}); });
  ASSERT_TRUE(log->done.Wait());

  EXPECT_EQ(log->Steps(), (std::vector<std::string>{"before", "first", "second"}));
  EXPECT_EQ(log->ThreadOf(1), m_ui.Id());
  EXPECT_EQ(log->ThreadOf(2), m_ui.Id());
  EXPECT_NE(completer, m_ui.Id());

  // The finished flow has let go of what it waited for.
  ASSERT_TRUE(m_ui.WaitUntilIdle());
  // The flow raises its signal while still running, so the idle wait above lets its frame go
  // first. With the test's two references dropped as well, the weak pointer expires only if the
  // flow kept none.
  first = nullptr;
  firstState.reset();
  EXPECT_TRUE(observer.expired());
}

// Without a synchronisation context a wait goes on where its result became available:
// at once within the starter's call when the operations had finished already, else on the
// thread that finished the last of them, within that thread's call.
struct NoContextCase {
  // Becomes part of the generated test's name, so it may hold only letters, digits and
  // underscores.
  char const* name;
  bool finishedBeforeTheWait;
};

class FlowWithoutContextTest : public FlowTest, public ::testing::WithParamInterface<NoContextCase> {};

TEST_P(FlowWithoutContextTest, ResumesWhereTheResultBecameAvailable) {
  // A context on this thread would make the flow resume through it, and the case would no longer
  // test what it is meant to.
  ASSERT_EQ(impl::SynchronizationContext::Current(), nullptr);
  auto operationMade = impl::MakeAsync<IAsyncOperation<int>>();
  auto& operation = operationMade.first;
  auto& operationState = operationMade.second;
  auto withProgressMade = impl::MakeAsync<IAsyncOperationWithProgress<int, int>>();
  auto& withProgress = withProgressMade.first;
  auto& withProgressState = withProgressMade.second;
  auto log = std::make_shared<FlowLog>();
  // Stands for the first case, where the flow runs straight through on the test's thread; the
  // other case replaces it.
  std::thread::id completer = std::this_thread::get_id();
  if (GetParam().finishedBeforeTheWait) {
    operationState->Complete(40);
    withProgressState->Complete(2);
    WaitForValues(operation, withProgress, log);
  } else {
    WaitForValues(operation, withProgress, log);
    EXPECT_TRUE(log->Steps().empty());
    // This resumes the flow on the first helper thread, but only as far as its wait for the second
    // operation. The second helper thread then carries it to the end, so that one's id is kept.
    FinishElsewhere([&] { operationState->Complete(40); });
    completer = FinishElsewhere([&] { withProgressState->Complete(2); });
  }
  // Done before the call that made the result available returned.
  EXPECT_TRUE(log->done.IsRaised());
  // The values 40 and 2 are joined as text, in the order of the waits, not added.
  EXPECT_EQ(log->Steps(), (std::vector<std::string>{"40+2"}));
  EXPECT_EQ(log->ThreadOf(0), completer);
}

INSTANTIATE_TEST_SUITE_P(Finishing, FlowWithoutContextTest,
                         ::testing::Values(NoContextCase{"FinishedBeforeTheWait", true},
                                           NoContextCase{"FinishedLaterElsewhere", false}),
                         [](auto const& test) { return std::string(test.param.name); });

TEST_F(FlowTest, FlowCatchesTheErrorOfWhatItWaitedForAndGoesOn) {
  auto actionMade = MakeAction();
  auto& action = actionMade.first;
  auto& state = actionMade.second;
  auto log = std::make_shared<FlowLog>();
  // The lambda captures nothing and takes what it needs as parameters: captures belong to the
  // lambda object, not to the coroutine's frame, and would dangle if that object went first.
  auto flow = [](IAsyncAction awaited, std::shared_ptr<FlowLog> flowLog) -> fire_and_forget {
    try {
      co_await awaited;
    } catch (hresult_error const& e) {
      flowLog->Step(FormatHresult(e.code()) + " " + e.message());
    }
    flowLog->Step("went on");
    flowLog->done.Raise();
  };
  m_ui.Run([&] { flow(action, log); });
  state->Fail(E_ABORT, "the download of entry 5 stopped");
  ASSERT_TRUE(log->done.Wait());
  // The code and message given to Fail both reach the catch block; E_ABORT is formatted as
  // 0x80004004.
  EXPECT_EQ(log->Steps(), (std::vector<std::string>{"0x80004004 the download of entry 5 stopped", "went on"}));
  // An error the flow has caught must not be reported a second time as unhandled.
  EXPECT_TRUE(m_sink.Errors().empty());
}

// Rule: whatever leaves a flow, before or after a wait, reaches the unhandled-error route
// (on the thread where the flow was running then) and never the starter.
enum class Escape {
  ThrowBeforeFirstWait,
  ThrowAfterAWait,
  AwaitedFailsLater,
  AwaitedFailedAlready,
  AwaitedCanceledLater,
  AwaitedCanceledAlready,
  AwaitNull,
  AwaitOperationWithCompletedSet,
};

// The message is only a part to look for in the reported text, so a case can name one telling word
// such as "null".
struct EscapeCase {
  char const* name;
  Escape escape;
  hresult code;
  char const* message;
  // GoogleTest finds this by name and prints the case's name in its output instead of the raw
  // bytes of the struct.
  friend void PrintTo(EscapeCase const& c, std::ostream* os) { *os << c.name; }
};

fire_and_forget Escaping(Escape escape, IAsyncAction action, std::shared_ptr<FlowLog> log) {
  if (escape == Escape::ThrowBeforeFirstWait) throw hresult_error(E_INVALIDARG, "entry 9 has no name");
  // Only the flow's own copy is cleared; the test's action stays valid for the clean-up at the
  // end.
  if (escape == Escape::AwaitNull) action = nullptr;
  co_await action;
  if (escape == Escape::ThrowAfterAWait) throw hresult_error(E_BOUNDS, "no entry 3 in a list of 2");
  // Reached only when no error left the flow, so the test expects the log to stay empty.
  log->Step("after the wait");
}

class FlowEscapeTest : public FlowTest, public ::testing::WithParamInterface<EscapeCase> {};

TEST_P(FlowEscapeTest, ErrorLeavingAFlowReachesTheUnhandledRouteNotTheStarter) {
  auto const& param = GetParam();
  auto actionMade = MakeAction();
  auto& action = actionMade.first;
  auto& state = actionMade.second;
  if (param.escape == Escape::AwaitedFailedAlready) state->Fail(E_ABORT, "the download of entry 5 stopped");
  if (param.escape == Escape::AwaitedCanceledAlready) state->Cancelled();
  // Takes the action's single completion handler before the flow can, so that the flow's wait is
  // the second attempt to set it.
  if (param.escape == Escape::AwaitOperationWithCompletedSet) action.Completed([](auto const&, AsyncStatus) {});
  auto log = std::make_shared<FlowLog>();

  // The no-throw check sits inside the work, around the starter's call itself. Outside Run it
  // would also catch failures of the UI thread helper.
  m_ui.Run([&] { EXPECT_NO_THROW(Escaping(param.escape, action, log)); });
  // Only three cases need something to happen after the flow has suspended; in the others the
  // error has already left the flow within the starting call.
  switch (param.escape) {
    case Escape::ThrowAfterAWait:
      state->Complete({});
      break;
    case Escape::AwaitedFailsLater:
      state->Fail(E_ABORT, "the download of entry 5 stopped");
      break;
    case Escape::AwaitedCanceledLater:
      // Cancels through the public action, as a caller would, while the already-cancelled case
      // sets the state directly before the flow starts.
      action.Cancel();
      break;
    default:
      break;
  }

  ASSERT_TRUE(m_sink.WaitFor(1));
  // The first error is in by now; draining the queue gives a wrongly repeated report time to show
  // before the count is checked.
  ASSERT_TRUE(m_ui.WaitUntilIdle());
  auto errors = m_sink.Errors();
  ASSERT_EQ(errors.size(), 1u);
  // Compared as formatted text, so a mismatch prints readable codes.
  EXPECT_EQ(FormatHresult(errors[0].code), FormatHresult(param.code));
  EXPECT_NE(errors[0].message.find(param.message), std::string::npos) << errors[0].message;
  // Holds also for the later cases, although the test's thread finishes the action: the flow
  // resumes on the UI thread and its error leaves it there.
  EXPECT_EQ(errors[0].thread, m_ui.Id());
  EXPECT_TRUE(log->Steps().empty());
  state->Cancelled();  // an action the case left unfinished
}

// The table pairs each way out of a flow with the code and text it should report; awaiting null,
// for example, gives E_POINTER with "null" in the message.
INSTANTIATE_TEST_SUITE_P(
    Escapes, FlowEscapeTest,
    ::testing::Values(
        EscapeCase{"ThrowBeforeFirstWait", Escape::ThrowBeforeFirstWait, E_INVALIDARG, "entry 9 has no name"},
        EscapeCase{"ThrowAfterAWait", Escape::ThrowAfterAWait, E_BOUNDS, "no entry 3 in a list of 2"},
        EscapeCase{"AwaitedFailsLater", Escape::AwaitedFailsLater, E_ABORT, "the download of entry 5 stopped"},
        EscapeCase{"AwaitedFailedAlready", Escape::AwaitedFailedAlready, E_ABORT, "the download of entry 5 stopped"},
        EscapeCase{"AwaitedCanceledLater", Escape::AwaitedCanceledLater, ERROR_CANCELLED_HRESULT, "canceled"},
        EscapeCase{"AwaitedCanceledAlready", Escape::AwaitedCanceledAlready, ERROR_CANCELLED_HRESULT, "canceled"},
        EscapeCase{"AwaitNull", Escape::AwaitNull, E_POINTER, "null"},
        // The wait cannot take the handler: the flow gets the refusal, and is not lost.
        EscapeCase{"AwaitOperationWithCompletedSet", Escape::AwaitOperationWithCompletedSet,
                   E_ILLEGAL_DELEGATE_ASSIGNMENT, "only once"}),
    [](auto const& test) { return std::string(test.param.name); });

TEST_F(FlowTest, FlowWaitingWhenTheDispatcherStopsIsDestroyedNotResumed) {
  auto actionMade = MakeAction();
  auto& action = actionMade.first;
  auto& state = actionMade.second;
  // Watches the state, to show later that destroying the flow released its hold on the action.
  std::weak_ptr<impl::Object> observer = state;
  auto destroyed = std::make_shared<std::atomic<bool>>(false);
  auto log = std::make_shared<FlowLog>();
  m_ui.Run([&] { WaitWhileHolding(action, destroyed, log); });
  EXPECT_FALSE(*destroyed);

  // The stop comes while the flow is suspended and nothing of it is queued, so its frame is still
  // alive until Complete tries to post the resumption.
  m_ui.Dispatcher()->Stop();
  state->Complete({});
  // The resumption was refused within Complete: the flow is gone, its locals with it.
  EXPECT_TRUE(*destroyed);
  EXPECT_EQ(log->Steps(), (std::vector<std::string>{"before"}));
  // Both of the test's own references have to go before the weak pointer can tell whether the flow
  // kept one.
  action = nullptr;
  state.reset();
  EXPECT_TRUE(observer.expired()) << "the destroyed flow still holds what it waited for";
}

TEST_F(FlowTest, FlowResumedOntoAQueueThatIsThenStoppedIsDroppedWithTheQueue) {
  auto actionMade = MakeAction();
  auto& action = actionMade.first;
  auto& state = actionMade.second;
  auto destroyed = std::make_shared<std::atomic<bool>>(false);
  auto log = std::make_shared<FlowLog>();
  m_ui.Run([&] { WaitWhileHolding(action, destroyed, log); });

  ASSERT_TRUE(m_ui.Hold());  // so that the resumption stays queued
  // The post is accepted here, unlike in the test before, so the queued resumption now owns the
  // suspended flow and its locals stay alive.
  state->Complete({});
  EXPECT_FALSE(*destroyed) << "the resumption should be waiting in the queue";

  m_ui.Dispatcher()->Stop();
  // The UI thread is still held, so it cannot have run or dropped the resumption: the frame must
  // have been destroyed by Stop.
  EXPECT_TRUE(*destroyed);
  m_ui.Release();
  // Only the step before the wait is there, so the flow was destroyed where it stood and not
  // resumed first.
  EXPECT_EQ(log->Steps(), (std::vector<std::string>{"before"}));
}

}  // namespace
}  // namespace winrt
