/*
 * Runs work on the thread pool and checks how each piece ends: completed, failed, canceled or
 * refused. One group goes through the static RunAsync, which uses the current pool shared by the
 * process; the other builds pools of its own to reach Submit and Shutdown directly. Results travel
 * from pool threads in shared objects, and a Signal raised at the end tells the test when it may
 * read them. Errors that leave the work are gathered by a ScopedErrorSink, which has to exist
 * before the work starts.
 */
#include "platform/threading/ThreadPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/foundation/Coroutine.h"
#include "support/ErrorSink.h"
#include "support/HresultAssert.h"
#include "support/Signal.h"

namespace winrt {
namespace {

using corvanta_test::ScopedErrorSink;
using corvanta_test::Signal;
using Windows::Foundation::AsyncStatus;
using Windows::Foundation::IAsyncAction;
using Windows::System::Threading::ThreadPool;

class ThreadPoolTest : public ::testing::Test {
 protected:
  // The current pool outlives a single test, so each one drops it at the end, also after a failed
  // ASSERT. The next test then starts without leftover threads or queued work.
  ~ThreadPoolTest() override { impl::ThreadPool::ResetCurrent(); }
};

// Raises `finished` from the action's Completed handler.
void SignalWhenFinished(IAsyncAction const& action, std::shared_ptr<Signal> const& finished) {
  action.Completed([finished](IAsyncAction const&, AsyncStatus) { finished->Raise(); });
}

TEST_F(ThreadPoolTest, RunAsyncRunsOffTheCallingThreadAndItsActionCompletes) {
  struct Seen {
    std::thread::id thread;
    IAsyncAction action{nullptr};
    bool onPoolThread = false;
  };
  // The work holds its own reference, so it still has somewhere to write if a failed ASSERT ends
  // the test early.
  auto seen = std::make_shared<Seen>();
  auto finished = std::make_shared<Signal>();
  IAsyncAction action = ThreadPool::RunAsync([seen](IAsyncAction const& self) {
    seen->thread = std::this_thread::get_id();
    seen->action = self;
    seen->onPoolThread = impl::ThreadPool::Current()->IsPoolThread();
  });
  SignalWhenFinished(action, finished);
  // The fields of Seen have no lock. They are read after this wait, when the pool thread has
  // finished writing them.
  ASSERT_TRUE(finished->Wait());
  EXPECT_EQ(action.Status(), AsyncStatus::Completed);
  EXPECT_NO_THROW(action.GetResults());
  EXPECT_NE(seen->thread, std::this_thread::get_id());
  EXPECT_TRUE(seen->onPoolThread);
  // The work is handed the very action that RunAsync returned to the caller.
  EXPECT_EQ(seen->action, action);
  // The counterpart to onPoolThread: the same question asked on the test's thread must be answered
  // with no.
  EXPECT_FALSE(impl::ThreadPool::Current()->IsPoolThread());
}

TEST_F(ThreadPoolTest, WorkThatThrowsEndsItsActionAsErrorAndIsRouted) {
  ScopedErrorSink sink;
  auto finished = std::make_shared<Signal>();
  IAsyncAction action = ThreadPool::RunAsync(
      [](IAsyncAction const&) { throw hresult_error(E_ABORT, "the download of entry 5 stopped"); });
  SignalWhenFinished(action, finished);
  ASSERT_TRUE(finished->Wait());
  EXPECT_EQ(action.Status(), AsyncStatus::Error);
  EXPECT_EQ(action.ErrorCode(), E_ABORT);
  EXPECT_THROW_HRESULT(action.GetResults(), E_ABORT, "the download of entry 5 stopped");
  // The Completed handler says nothing about the report having arrived, so the sink gets a wait of
  // its own.
  ASSERT_TRUE(sink.WaitFor(1));
  auto errors = sink.Errors();
  EXPECT_EQ(errors[0].code, E_ABORT);
  EXPECT_EQ(errors[0].message, "the download of entry 5 stopped");
  EXPECT_NE(errors[0].thread, std::this_thread::get_id());
}

TEST_F(ThreadPoolTest, RunAsyncWithoutWorkIsRefused) {
  EXPECT_THROW_HRESULT(ThreadPool::RunAsync(nullptr), E_INVALIDARG, "work item");
}

// Runs on the caller's thread up to the co_await, then goes on once the action ends. Both outcomes
// lead to Raise, so a waiter is released whether the action completed or failed. The shared
// pointers live in the coroutine frame, which may outlast the caller.
fire_and_forget AwaitAndRecord(IAsyncAction action, std::shared_ptr<hresult> code, std::shared_ptr<Signal> done) {
  try {
    co_await action;
    *code = S_OK;
  } catch (hresult_error const& e) {
    *code = e.code();
  }
  done->Raise();
}

TEST_F(ThreadPoolTest, ResetCurrentDropsQueuedWorkAsCanceledAndJoinsTheRunningWork) {
  // More blocked items than the pool has threads, so the last ones stay queued.
  std::size_t const blockers = std::max(4u, std::thread::hardware_concurrency()) + 4;
  auto gate = std::make_shared<Signal>();
  auto started = std::make_shared<Signal>();
  std::vector<IAsyncAction> actions;
  // With 8 hardware threads there are max(4, 8) + 4 = 12 blockers. Where hardware_concurrency
  // reports 0, the lower bound gives 4 + 4 = 8.
  for (std::size_t i = 0; i < blockers; ++i) {
    actions.push_back(ThreadPool::RunAsync([gate, started](IAsyncAction const&) {
      started->Raise();
      gate->Wait();
    }));
  }
  auto ranQueued = std::make_shared<std::atomic<bool>>(false);
  auto captured = std::make_shared<int>(0);
  // Once the test gives up its own pointer, the queued work is the owner of captured. An expired
  // observer at the end therefore shows that the dropped work was destroyed and not merely
  // skipped.
  std::weak_ptr<int> capturedObserver = captured;
  IAsyncAction queued = ThreadPool::RunAsync([ranQueued, captured](IAsyncAction const&) { *ranQueued = true; });
  captured.reset();

  auto awaited = std::make_shared<hresult>(S_OK);
  auto flowDone = std::make_shared<Signal>();
  AwaitAndRecord(queued, awaited, flowDone);
  // One blocker must be inside its work before the reset starts, or there would be nothing running
  // to join and the last expectation could fail.
  ASSERT_TRUE(started->Wait());

  std::atomic<bool> resetReturned{false};
  // ResetCurrent blocks until the running work returns, and that work waits for a gate this test
  // opens later. Calling it on the test's thread would make each wait for the other.
  std::thread resetter([&] {
    impl::ThreadPool::ResetCurrent();
    resetReturned = true;
  });
  // The queued work is dropped before the running work is joined, so the waiting flow is
  // released while the pool's threads are still busy.
  EXPECT_TRUE(flowDone->Wait());
  EXPECT_EQ(FormatHresult(*awaited), FormatHresult(ERROR_CANCELLED_HRESULT));
  EXPECT_EQ(queued.Status(), AsyncStatus::Canceled);
  EXPECT_FALSE(resetReturned) << "ResetCurrent returned while pool work was still running";

  gate->Raise();
  // After this join the reset has ended, so the statuses below are final and resetReturned may go
  // out of scope.
  resetter.join();
  EXPECT_FALSE(*ranQueued);
  EXPECT_TRUE(capturedObserver.expired());
  std::size_t completed = 0;
  for (auto const& action : actions) {
    // A blocker that was running ends as Completed and one that was still queued as Canceled, so
    // both are accepted here; Started alone is wrong.
    EXPECT_NE(action.Status(), AsyncStatus::Started) << "joined work had not finished";
    if (action.Status() == AsyncStatus::Completed) ++completed;
  }
  EXPECT_GE(completed, 1u);
}

TEST_F(ThreadPoolTest, RunAsyncAfterResetUsesANewPool) {
  impl::ThreadPool::ResetCurrent();
  auto finished = std::make_shared<Signal>();
  IAsyncAction action = ThreadPool::RunAsync([](IAsyncAction const&) {});
  SignalWhenFinished(action, finished);
  ASSERT_TRUE(finished->Wait());
  EXPECT_EQ(action.Status(), AsyncStatus::Completed);
}

TEST(ThreadPoolShutdownTest, SubmitAfterShutdownIsRefusedAndReleasesTheWork) {
  impl::ThreadPool pool(2);
  pool.Shutdown();
  auto captured = std::make_shared<int>(0);
  std::weak_ptr<int> observer = captured;
  // The capture moves the last strong reference into the work. The pool must destroy the refused
  // work before Submit returns, because the observer is checked straight afterwards.
  EXPECT_FALSE(pool.Submit([captured = std::move(captured)] {}));
  EXPECT_TRUE(observer.expired());
}

TEST(ThreadPoolShutdownTest, WorkItemThatThrowsIsRoutedAndThePoolGoesOn) {
  ScopedErrorSink sink;
  // With one thread, the second item has to run after the first has thrown, so done is raised only
  // if the pool outlives the exception.
  impl::ThreadPool pool(1);
  auto done = std::make_shared<Signal>();
  ASSERT_TRUE(pool.Submit([] { throw hresult_error(E_UNEXPECTED, "the pool work failed"); }));
  ASSERT_TRUE(pool.Submit([done] { done->Raise(); }));
  ASSERT_TRUE(done->Wait());
  ASSERT_TRUE(sink.WaitFor(1));
  EXPECT_EQ(sink.Errors()[0].message, "the pool work failed");
}

}  // namespace
}  // namespace winrt
