/*
 * Checks the contract of asynchronous operations from both ends: the handle a caller holds and the
 * state through which the platform finishes it, made as a pair by impl::MakeAsync. The typed tests
 * run the same checks on an action, an operation and an operation with progress; a shape type
 * hides how each one completes and what it returns. A typical test sets a handler that records its
 * calls, ends the operation and compares what the handler, the status and GetResults report. Weak
 * pointers show when handlers and routines are let go. Progress handlers have tests of their own
 * at the end.
 */
#include "platform/foundation/AsyncInfo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/ErrorSink.h"
#include "support/HresultAssert.h"
#include "support/Signal.h"

namespace winrt {
namespace {

using Windows::Foundation::AsyncStatus;
using Windows::Foundation::IAsyncAction;
using Windows::Foundation::IAsyncOperation;
using Windows::Foundation::IAsyncOperationWithProgress;

// Each shape of operation, with how the platform finishes it and what its caller gets.
struct ActionShape {
  using Handle = IAsyncAction;
  using State = Handle::implementation_type;
  // An action has no value to give, so the result argument is an empty placeholder.
  static bool Complete(State& state) { return state.Complete({}); }
  static bool FailWithResult(State& state, hresult code, hstring message) {
    return state.FailWithResult(code, std::move(message), {});
  }
  // With no value to compare, returning without an exception is the whole result.
  static void ExpectResult(Handle const& handle) { EXPECT_NO_THROW(handle.GetResults()); }
};

// The shapes that give an int: with and without progress.
template <class H>
struct IntResultShape {
  using Handle = H;
  using State = typename Handle::implementation_type;
  // Success gives 42 and failure with a result gives 7, so a test can tell which of the two it got
  // back.
  static bool Complete(State& state) { return state.Complete(42); }
  static bool FailWithResult(State& state, hresult code, hstring message) {
    return state.FailWithResult(code, std::move(message), 7);
  }
  static void ExpectResult(Handle const& handle) { EXPECT_EQ(handle.GetResults(), 42); }
};
using OperationShape = IntResultShape<IAsyncOperation<int>>;
using ProgressShape = IntResultShape<IAsyncOperationWithProgress<int, int>>;

enum class Ending { Complete, Fail, Cancel };

// What a handler saw, shared between the handler and the test. The handler writes under the mutex,
// perhaps on another thread. The tests read without it, because by then they have joined that
// thread or the handler ran on their own.
struct Calls {
  std::mutex mutex;
  int count = 0;
  // Started is also what a scripted finish can pass to a handler, so count, not status, tells
  // whether a call took place.
  AsyncStatus status = AsyncStatus::Started;
  std::thread::id thread;
  bool sameOperation = false;
};

constexpr Ending kEndings[] = {Ending::Complete, Ending::Fail, Ending::Cancel};

AsyncStatus StatusOf(Ending ending) {
  switch (ending) {
    case Ending::Complete:
      return AsyncStatus::Completed;
    case Ending::Fail:
      return AsyncStatus::Error;
    case Ending::Cancel:
      return AsyncStatus::Canceled;
  }
  // Not reached for the three endings; it gives the function a value on every path.
  return AsyncStatus::Started;
}

// One operation of the shape, as its caller (handle) and the platform (state) see it.
template <class Shape>
struct Operation {
  using Handle = typename Shape::Handle;
  using State = typename Shape::State;

  // Handle and state refer to one operation. Assigning a new Operation over this one gives up both
  // references at once.
  Operation() { std::tie(handle, state) = impl::MakeAsync<Handle>(); }

  // A handler that records its calls in `calls`, which it owns a share of, so the test
  // can see when the operation lets go of the handler.
  void SetRecordingHandler(std::shared_ptr<Calls> const& calls) const {
    // The handler holds a handle to its own operation, so the comparison below does not depend on
    // this object. It also makes a cycle that lasts until the operation lets go of the handler.
    Handle self = handle;
    handle.Completed([calls, self](auto const& operation, AsyncStatus status) {
      std::lock_guard lock(calls->mutex);
      ++calls->count;
      calls->status = status;
      calls->thread = std::this_thread::get_id();
      calls->sameOperation = operation == self;
    });
  }

  // Gives back whether this call finished the operation: true for the first ending, false for one
  // that comes too late.
  bool End(Ending ending) const {
    switch (ending) {
      case Ending::Complete:
        return Shape::Complete(*state);
      case Ending::Fail:
        // The tests of GetResults expect this code and text, so they must change together.
        return state->Fail(E_INVALIDARG, "entry 4 has no download location");
      case Ending::Cancel:
        return state->Cancelled();
    }
    return false;
  }

  Handle handle{nullptr};
  std::shared_ptr<State> state;
};

template <class Shape>
class AsyncShapeTest : public ::testing::Test {
 protected:
  using Op = Operation<Shape>;
  // An operation finishes only once, so tests that loop over the endings make their own and leave
  // this one unused.
  Op m_op;
};

using Shapes = ::testing::Types<ActionShape, OperationShape, ProgressShape>;
TYPED_TEST_SUITE(AsyncShapeTest, Shapes);

TYPED_TEST(AsyncShapeTest, CompletedSetBeforeFinishingRunsOnceOnTheFinishingThread) {
  for (Ending ending : kEndings) {
    // Names the ending in a failure by its number: 0 for Complete, 1 for Fail, 2 for Cancel.
    SCOPED_TRACE(static_cast<int>(ending));
    typename TestFixture::Op fixture;
    auto calls = std::make_shared<Calls>();
    fixture.SetRecordingHandler(calls);
    EXPECT_EQ(calls->count, 0);

    std::thread::id finisher;
    // Joined at once: the handler has run, and its writes are visible here, before the checks
    // below read them.
    std::thread([&] {
      finisher = std::this_thread::get_id();
      EXPECT_TRUE(fixture.End(ending));
    }).join();

    EXPECT_EQ(calls->count, 1);
    EXPECT_EQ(calls->status, StatusOf(ending));
    EXPECT_EQ(calls->thread, finisher);
    EXPECT_TRUE(calls->sameOperation);
    EXPECT_EQ(fixture.handle.Status(), StatusOf(ending));
  }
}

TYPED_TEST(AsyncShapeTest, CompletedSetAfterFinishingRunsAtOnceOnTheSettingThread) {
  for (Ending ending : kEndings) {
    SCOPED_TRACE(static_cast<int>(ending));
    typename TestFixture::Op fixture;
    // The operation finishes on a thread that has ended before the handler is set, so the handler
    // can only run on the setting thread.
    std::thread([&] { EXPECT_TRUE(fixture.End(ending)); }).join();

    auto calls = std::make_shared<Calls>();
    fixture.SetRecordingHandler(calls);
    // Checked straight after setting, with no wait: the handler runs inside the call that sets it.
    EXPECT_EQ(calls->count, 1);
    EXPECT_EQ(calls->status, StatusOf(ending));
    EXPECT_EQ(calls->thread, std::this_thread::get_id());
    EXPECT_TRUE(calls->sameOperation);
  }
}

// A scripted finish may leave the status Started; the operation is still finished, so a
// handler set after it runs at once instead of waiting for a finish that never comes.
TYPED_TEST(AsyncShapeTest, ScriptedStartedFinishReachesAHandlerSetAfterIt) {
  typename TestFixture::Op fixture;
  // Returning true shows that this counted as the finish, although the status does not change.
  std::thread([&] { EXPECT_TRUE(fixture.state->FinishScripted(AsyncStatus::Started)); }).join();
  EXPECT_FALSE(fixture.state->Cancelled()) << "a finished operation is not finished again";

  auto calls = std::make_shared<Calls>();
  fixture.SetRecordingHandler(calls);
  EXPECT_EQ(calls->count, 1);
  EXPECT_EQ(calls->status, AsyncStatus::Started);
  EXPECT_EQ(fixture.handle.Status(), AsyncStatus::Started);
}

TYPED_TEST(AsyncShapeTest, SecondAssignmentIsRefusedAndTheFirstHandlerStays) {
  auto first = std::make_shared<Calls>();
  auto second = std::make_shared<Calls>();
  this->m_op.SetRecordingHandler(first);
  EXPECT_THROW_HRESULT(this->m_op.SetRecordingHandler(second), E_ILLEGAL_DELEGATE_ASSIGNMENT, "only once");
  // Finishing after the refused assignment shows which handler was kept.
  TypeParam::Complete(*this->m_op.state);
  EXPECT_EQ(first->count, 1);
  EXPECT_EQ(second->count, 0);
  // Still refused once the first handler has run and been let go.
  EXPECT_THROW_HRESULT(this->m_op.SetRecordingHandler(second), E_ILLEGAL_DELEGATE_ASSIGNMENT, "only once");
  EXPECT_EQ(second->count, 0);
}

TYPED_TEST(AsyncShapeTest, HandlerIsLetGoOnceItHasRun) {
  auto calls = std::make_shared<Calls>();
  std::weak_ptr<Calls> observer = calls;
  this->m_op.SetRecordingHandler(calls);
  // From here the handler has the only share, so the weak pointer tells whether the operation
  // still holds the handler.
  calls.reset();
  EXPECT_FALSE(observer.expired()) << "an unfinished operation keeps its handler";
  TypeParam::Complete(*this->m_op.state);
  EXPECT_TRUE(observer.expired());
}

TYPED_TEST(AsyncShapeTest, HandlerSetAfterFinishingIsNotKept) {
  TypeParam::Complete(*this->m_op.state);
  auto calls = std::make_shared<Calls>();
  std::weak_ptr<Calls> observer = calls;
  this->m_op.SetRecordingHandler(calls);
  EXPECT_EQ(calls->count, 1);
  calls.reset();
  EXPECT_TRUE(observer.expired());
}

// The operation holds the handler and the handler holds the operation. Only letting go of the
// handler at the finish breaks that circle; otherwise neither would ever be freed.
TYPED_TEST(AsyncShapeTest, HandlerHoldingItsOperationIsNoCycle) {
  std::weak_ptr<impl::Object> observer = this->m_op.state;
  auto handle = this->m_op.handle;
  handle.Completed([handle](auto const&, AsyncStatus) { (void)handle.Status(); });
  TypeParam::Complete(*this->m_op.state);
  // The test has three references of its own: this copy, the fixture's handle and the state. All
  // must go before the weak pointer can tell anything.
  handle = nullptr;
  this->m_op.handle = nullptr;
  this->m_op.state.reset();
  EXPECT_TRUE(observer.expired());
}

TYPED_TEST(AsyncShapeTest, CancelRoutineIsLetGoAtTheFinishOutsideTheLock) {
  for (Ending ending : kEndings) {
    SCOPED_TRACE(static_cast<int>(ending));
    typename TestFixture::Op fixture;
    // A routine that holds its operation, and whose captures use it when destroyed.
    struct UsesOperationWhenDropped {
      explicit UsesOperationWhenDropped(typename TypeParam::Handle h) : operation(std::move(h)) {}
      // Not copyable, so there is one object, and its destructor runs once, when the last share is
      // dropped.
      UsesOperationWhenDropped(UsesOperationWhenDropped const&) = delete;
      UsesOperationWhenDropped& operator=(UsesOperationWhenDropped const&) = delete;
      // Asks the operation for its status while being destroyed. If the operation dropped the
      // routine while holding its own lock, this call would wait for that lock forever.
      ~UsesOperationWhenDropped() { (void)operation.Status(); }
      typename TypeParam::Handle operation;
    };
    auto holder = std::make_shared<UsesOperationWhenDropped>(fixture.handle);
    std::weak_ptr<UsesOperationWhenDropped> observer = holder;
    // The capture is a shared pointer because the routine's type may need to copy the lambda,
    // which the struct itself does not allow.
    fixture.state->SetCancelRoutine([holder] { (void)holder; });
    holder.reset();
    // The deadline turns a deadlock into a failed test instead of a hung one. The assertion stops
    // the test there, since the operation is of no further use.
    ASSERT_TRUE(corvanta_test::FinishesBeforeDeadline([&] { fixture.End(ending); }));
    EXPECT_TRUE(observer.expired());

    // Set after the finish, it is not kept either.
    auto late = std::make_shared<UsesOperationWhenDropped>(fixture.handle);
    std::weak_ptr<UsesOperationWhenDropped> lateObserver = late;
    // The share is moved into the inner lambda, so none stays behind in the test to keep the
    // object alive. The outer lambda is mutable because moving out of a capture changes it.
    ASSERT_TRUE(corvanta_test::FinishesBeforeDeadline([&, late = std::move(late)]() mutable {
      fixture.state->SetCancelRoutine([late = std::move(late)] { (void)late; });
    }));
    EXPECT_TRUE(lateObserver.expired());
  }
}

// Either thread may come second, and that one must call the handler. If both or neither did, the
// count would be 2 or 0.
TYPED_TEST(AsyncShapeTest, FinishingAndSettingCompletedAtOnceCallTheHandlerExactlyOnce) {
  // One round may miss the critical moment, so the race is run many times, each with a new
  // operation.
  constexpr int kIterations = 300;
  for (int i = 0; i < kIterations; ++i) {
    typename TestFixture::Op fixture;
    auto calls = std::make_shared<Calls>();
    // Lets both threads go together once both have started. Without it the first would often be
    // done before the second began.
    std::barrier start(2);
    std::thread::id finisherId;
    std::thread::id setterId;
    std::thread finisher([&] {
      finisherId = std::this_thread::get_id();
      start.arrive_and_wait();
      fixture.End(Ending::Complete);
    });
    std::thread setter([&] {
      setterId = std::this_thread::get_id();
      start.arrive_and_wait();
      fixture.SetRecordingHandler(calls);
    });
    finisher.join();
    setter.join();
    ASSERT_EQ(calls->count, 1) << "iteration " << i;
    // Which thread runs the handler is left open; it must be one of these two.
    ASSERT_TRUE(calls->thread == finisherId || calls->thread == setterId);
    ASSERT_EQ(calls->status, AsyncStatus::Completed);
  }
}

TYPED_TEST(AsyncShapeTest, GetResultsGivesTheResultOfACompletedOperation) {
  TypeParam::Complete(*this->m_op.state);
  TypeParam::ExpectResult(this->m_op.handle);
  TypeParam::ExpectResult(this->m_op.handle);  // as often as asked
}

TYPED_TEST(AsyncShapeTest, GetResultsRethrowsTheErrorWithItsCodeAndMessage) {
  this->m_op.End(Ending::Fail);
  EXPECT_THROW_HRESULT(this->m_op.handle.GetResults(), E_INVALIDARG, "entry 4 has no download location");
  EXPECT_THROW_HRESULT(this->m_op.handle.GetResults(), E_INVALIDARG, "entry 4 has no download location");
}

// An exception of another type is reported with the general code E_FAIL, but GetResults throws the
// original, with its type and text intact.
TYPED_TEST(AsyncShapeTest, GetResultsRethrowsAnErrorThatIsNoHresultError) {
  this->m_op.state->Fail(std::make_exception_ptr(std::runtime_error("socket closed")));
  EXPECT_EQ(this->m_op.handle.ErrorCode(), E_FAIL);
  try {
    this->m_op.handle.GetResults();
    FAIL() << "GetResults did not throw";
  } catch (std::runtime_error const& e) {
    EXPECT_STREQ(e.what(), "socket closed");
  }
}

TYPED_TEST(AsyncShapeTest, GetResultsOfACanceledOperationRaisesErrorCancelled) {
  this->m_op.End(Ending::Cancel);
  EXPECT_THROW_HRESULT(this->m_op.handle.GetResults(), ERROR_CANCELLED_HRESULT, "canceled");
}

TYPED_TEST(AsyncShapeTest, GetResultsBeforeFinishingRaisesIllegalMethodCall) {
  // GetResults does not wait for the finish; asking too early is an error of its own.
  EXPECT_THROW_HRESULT(this->m_op.handle.GetResults(), E_ILLEGAL_METHOD_CALL, "before it finished");
}

TYPED_TEST(AsyncShapeTest, StatusAndErrorCodeFollowTheEnding) {
  EXPECT_EQ(this->m_op.handle.Status(), AsyncStatus::Started);
  EXPECT_EQ(this->m_op.handle.ErrorCode(), S_OK);
  struct Case {
    Ending ending;
    hresult code;
  };
  for (auto c : {Case{Ending::Complete, S_OK}, Case{Ending::Fail, E_INVALIDARG},
                 Case{Ending::Cancel, ERROR_CANCELLED_HRESULT}}) {
    typename TestFixture::Op fixture;
    fixture.End(c.ending);
    EXPECT_EQ(fixture.handle.Status(), StatusOf(c.ending));
    // Compared as text, so a failure prints the codes in readable form, such as 0x80073CF0.
    EXPECT_EQ(FormatHresult(fixture.handle.ErrorCode()), FormatHresult(c.code));
  }
}

TYPED_TEST(AsyncShapeTest, CancelWithoutACancelRoutineEndsAsCanceled) {
  auto calls = std::make_shared<Calls>();
  this->m_op.SetRecordingHandler(calls);
  this->m_op.handle.Cancel();
  EXPECT_EQ(this->m_op.handle.Status(), AsyncStatus::Canceled);
  EXPECT_EQ(calls->count, 1);
  EXPECT_EQ(calls->status, AsyncStatus::Canceled);
}

// Without a routine, Cancel ends the operation itself. With one, it only asks: the operation stays
// Started until the platform finishes it, and here it even completes.
TYPED_TEST(AsyncShapeTest, CancelRoutineDecidesHowTheOperationEnds) {
  int asked = 0;
  this->m_op.state->SetCancelRoutine([&] { ++asked; });
  this->m_op.handle.Cancel();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(this->m_op.handle.Status(), AsyncStatus::Started) << "the routine had not ended it yet";
  TypeParam::Complete(*this->m_op.state);
  this->m_op.handle.Cancel();
  EXPECT_EQ(asked, 1) << "a finished operation is not asked to stop";
  EXPECT_EQ(this->m_op.handle.Status(), AsyncStatus::Completed);
}

// Runs the nine pairs of a first and a second ending. Whatever comes second must not change the
// status, the result or the error, nor call the handler again.
TYPED_TEST(AsyncShapeTest, SecondFinishIsRefused) {
  for (Ending first : kEndings) {
    for (Ending second : kEndings) {
      typename TestFixture::Op fixture;
      auto calls = std::make_shared<Calls>();
      fixture.SetRecordingHandler(calls);
      EXPECT_TRUE(fixture.End(first));
      EXPECT_FALSE(fixture.End(second));
      // A third attempt by another route, with its own code and text, so a replaced error would
      // show in the checks below.
      EXPECT_FALSE(TypeParam::FailWithResult(*fixture.state, E_FAIL, "late"));
      EXPECT_EQ(fixture.handle.Status(), StatusOf(first));
      EXPECT_EQ(calls->count, 1);
      if (first == Ending::Complete) TypeParam::ExpectResult(fixture.handle);
      if (first == Ending::Fail) {
        EXPECT_THROW_HRESULT(fixture.handle.GetResults(), E_INVALIDARG, "entry 4");
      }
    }
  }
}

TYPED_TEST(AsyncShapeTest, HandlerThatThrowsGoesToTheUnhandledRouteNotToTheFinisher) {
  // Must be in place before the handler throws, so that the error is collected here.
  corvanta_test::ScopedErrorSink sink;
  this->m_op.handle.Completed(
      [](auto const&, AsyncStatus) { throw hresult_error(E_UNEXPECTED, "the handler of entry 2 failed"); });
  bool finished = false;
  // The operation was finished before its handler failed, so the finisher gets true and no
  // exception.
  EXPECT_NO_THROW(finished = TypeParam::Complete(*this->m_op.state));
  EXPECT_TRUE(finished);
  auto errors = sink.Errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].code, E_UNEXPECTED);
  EXPECT_EQ(errors[0].message, "the handler of entry 2 failed");
  EXPECT_EQ(this->m_op.handle.Status(), AsyncStatus::Completed);
}

TYPED_TEST(AsyncShapeTest, HandlerThatThrowsWhenSetAfterFinishingGoesToTheUnhandledRoute) {
  corvanta_test::ScopedErrorSink sink;
  TypeParam::Complete(*this->m_op.state);
  // The same rule for the other path: the handler runs inside Completed, and its exception must
  // not reach the caller who sets it.
  EXPECT_NO_THROW(this->m_op.handle.Completed(
      [](auto const&, AsyncStatus) { throw hresult_error(E_UNEXPECTED, "the handler of entry 2 failed"); }));
  auto errors = sink.Errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].code, E_UNEXPECTED);
}

TYPED_TEST(AsyncShapeTest, FailWithResultGivesItsResultWhileTheStatusIsError) {
  // An ordinary failure makes GetResults throw. This kind keeps a result beside the error, so a
  // caller can read details although the status is Error.
  EXPECT_TRUE(TypeParam::FailWithResult(*this->m_op.state, HRESULT_CODE(0x80073CF0), "the package is not signed"));
  EXPECT_EQ(this->m_op.handle.Status(), AsyncStatus::Error);
  EXPECT_EQ(FormatHresult(this->m_op.handle.ErrorCode()), "0x80073CF0");
  // An action has no value, so for it the difference is only that GetResults does not throw.
  if constexpr (std::is_same_v<TypeParam, ActionShape>) {
    EXPECT_NO_THROW(this->m_op.handle.GetResults());
  } else {
    EXPECT_EQ(this->m_op.handle.GetResults(), 7);
  }
}

TYPED_TEST(AsyncShapeTest, ErrorWithoutAnExceptionStillReportsAFailure) {
  // A null exception pointer may not be rethrown, so the operation must supply an error of its
  // own.
  EXPECT_TRUE(this->m_op.state->Fail(std::exception_ptr()));
  EXPECT_EQ(this->m_op.handle.Status(), AsyncStatus::Error);
  EXPECT_TRUE(FAILED(this->m_op.handle.ErrorCode()));
  // Which code is used is left open, but ErrorCode and GetResults must agree on it.
  EXPECT_THROW_HRESULT(this->m_op.handle.GetResults(), this->m_op.handle.ErrorCode(), "");
}

// A null handle must raise an error the caller can catch on each call, rather than read through a
// null pointer.
TYPED_TEST(AsyncShapeTest, NullHandleRaisesEPointer) {
  typename TypeParam::Handle null{nullptr};
  EXPECT_THROW_HRESULT(null.Status(), E_POINTER, "null");
  EXPECT_THROW_HRESULT(null.GetResults(), E_POINTER, "null");
  EXPECT_THROW_HRESULT(null.Completed([](auto const&, AsyncStatus) {}), E_POINTER, "null");
  TypeParam::Complete(*this->m_op.state);
}

TEST(AsyncProgressTest, ProgressReachesItsHandlerOnlyWhileStarted) {
  auto operationMade = impl::MakeAsync<IAsyncOperationWithProgress<int, int>>();
  auto& operation = operationMade.first;
  auto& state = operationMade.second;
  std::vector<int> seen;
  bool sameOperation = false;
  // The handler keeps its own copy of the handle to compare with the sender; the rest is captured
  // by reference, as it runs within this test.
  operation.Progress([&, op = operation](auto const& sender, int const& value) {
    seen.push_back(value);
    sameOperation = sender == op;
  });
  state->ReportProgress(10);
  state->ReportProgress(60);
  state->Complete(1);
  // Reported after the finish, so it is dropped: the values seen are 10 and 60, without 100.
  state->ReportProgress(100);
  EXPECT_EQ(seen, (std::vector<int>{10, 60}));
  EXPECT_TRUE(sameOperation);
}

TEST(AsyncProgressTest, ProgressHandlerHoldingItsOperationIsLetGoAtTheFinish) {
  for (Ending ending : kEndings) {
    SCOPED_TRACE(static_cast<int>(ending));
    Operation<ProgressShape> op;
    std::weak_ptr<impl::Object> observer = op.state;
    auto calls = std::make_shared<int>(0);
    std::weak_ptr<int> callsObserver = calls;
    op.handle.Progress([calls, self = op.handle](auto const&, int const&) { ++*calls; });
    // The handler now has the only share, so the weak pointer follows the handler's life.
    calls.reset();
    op.End(ending);
    EXPECT_TRUE(callsObserver.expired()) << "the finished operation still holds its progress handler";
    // Set after the finish: never called, not kept.
    op.handle.Progress([self = op.handle](auto const&, int const&) { ADD_FAILURE() << "called after the finish"; });
    // Would call the handler just set, and so fail the test, if the operation still took reports.
    op.state->ReportProgress(1);
    // Gives up the old handle and state together. The late handler holds a handle too, so the old
    // operation can only go if that handler was not kept.
    op = Operation<ProgressShape>();
    EXPECT_TRUE(observer.expired());
  }
}

TEST(AsyncProgressTest, ProgressHandlerThatThrowsGoesToTheUnhandledRoute) {
  corvanta_test::ScopedErrorSink sink;
  auto operationMade = impl::MakeAsync<IAsyncOperationWithProgress<int, int>>();
  auto& operation = operationMade.first;
  auto& state = operationMade.second;
  operation.Progress([](auto const&, int const&) { throw hresult_error(E_UNEXPECTED, "progress bar is gone"); });
  // The one who reports progress must not get the handler's exception; it goes to the sink
  // instead.
  EXPECT_NO_THROW(state->ReportProgress(1));
  // Stops the test if no error came, before the first one is read below.
  ASSERT_EQ(sink.Errors().size(), 1u);
  EXPECT_EQ(sink.Errors()[0].message, "progress bar is gone");
  state->Complete(1);
}

}  // namespace
}  // namespace winrt
