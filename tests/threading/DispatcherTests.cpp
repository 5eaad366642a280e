/*
 * Checks a dispatcher's queue: the order work runs in, where thrown errors go, what stopping does
 * to queued and late work, waiting for idle, wake callbacks and thread access. The tests drive it
 * in different ways. AttachedDispatcherTest makes the test's own thread the dispatcher's and calls
 * ProcessQueue by hand, so queued work runs just when the test asks. UiThread runs the loop on a
 * second thread, so a test waits for idle before it reads plain variables that the work wrote.
 * Others leave the dispatcher unattached, since Post and Stop need no attached thread.
 */
#include "platform/threading/Dispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "support/ErrorSink.h"
#include "support/HresultAssert.h"
#include "support/Signal.h"
#include "support/UiThread.h"

namespace winrt::impl {
namespace {

using corvanta_test::FinishesBeforeDeadline;
using corvanta_test::ScopedErrorSink;
using corvanta_test::UiThread;

using namespace std::chrono_literals;

// The calling thread as the dispatcher's thread, for tests that drive the queue by hand.
class AttachedDispatcherTest : public ::testing::Test {
 protected:
  AttachedDispatcherTest() { m_dispatcher->AttachCurrentThread(); }
  // Later tests run on this same thread, and some expect it to have no current dispatcher, so the
  // attachment must end with the fixture. Stopping first drops leftover work while the thread is
  // still attached.
  ~AttachedDispatcherTest() override {
    m_dispatcher->Stop();
    m_dispatcher->DetachCurrentThread();
  }
  std::shared_ptr<Dispatcher> m_dispatcher = std::make_shared<Dispatcher>();
};

// Posts, when it is destroyed, to the dispatcher it names: work that dies posts again.
struct PostsWhenDropped {
  PostsWhenDropped(std::shared_ptr<Dispatcher> d, std::shared_ptr<std::atomic<int>> r)
      : dispatcher(std::move(d)), refused(std::move(r)) {}
  // A copy would post and count once more when it died, which would spoil the exact count the test
  // checks.
  PostsWhenDropped(PostsWhenDropped const&) = delete;
  PostsWhenDropped& operator=(PostsWhenDropped const&) = delete;
  ~PostsWhenDropped() {
    // Posting from a destructor re-enters the dispatcher while it is discarding work. The work
    // posted here is empty, so a refusal does not start another round.
    if (!dispatcher->Post([] {})) ++*refused;
  }
  std::shared_ptr<Dispatcher> dispatcher;
  std::shared_ptr<std::atomic<int>> refused;
};

TEST(DispatcherTest, RunsWorkInOrderOnItsThread) {
  UiThread ui;
  std::vector<int> order;
  std::atomic<int> offThread{0};
  for (int i = 0; i < 50; ++i) {
    // The index is captured by value because the loop moves on before the work runs; the rest is
    // captured by reference.
    ASSERT_TRUE(ui.Dispatcher()->Post([&, i] {
      if (std::this_thread::get_id() != ui.Id()) ++offThread;
      order.push_back(i);
    }));
  }
  // Only the UI thread writes the vector, without a lock, so it may be read here only once the
  // queue has drained.
  ASSERT_TRUE(ui.WaitUntilIdle());
  ASSERT_EQ(order.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
  EXPECT_EQ(offThread, 0);
}

TEST(DispatcherTest, WorkPostedByWorkRunsAfterWhatWasAlreadyQueued) {
  UiThread ui;
  std::vector<char> order;
  // Posting from inside Run keeps the UI thread busy until both outer items are queued. The queue
  // then goes from [a, b] to [b, c] when a runs, which gives a, b, c.
  ui.Run([&] {
    ui.Dispatcher()->Post([&] {
      order.push_back('a');
      ui.Dispatcher()->Post([&] { order.push_back('c'); });
    });
    ui.Dispatcher()->Post([&] { order.push_back('b'); });
  });
  ASSERT_TRUE(ui.WaitUntilIdle());
  EXPECT_EQ(order, (std::vector<char>{'a', 'b', 'c'}));
}

TEST(DispatcherTest, WhatWorkThrowsGoesToTheUnhandledRouteAndTheLoopGoesOn) {
  ScopedErrorSink sink;
  UiThread ui;
  bool ranAfter = false;
  ui.Dispatcher()->Post([] { throw hresult_error(E_BOUNDS, "no entry 3 in a list of 2"); });
  // An exception that is not an hresult_error carries no code of its own; it is expected to arrive
  // as E_FAIL, the second entry in the sink.
  ui.Dispatcher()->Post([] { throw 42; });
  ui.Dispatcher()->Post([&] { ranAfter = true; });
  ASSERT_TRUE(ui.WaitUntilIdle());
  EXPECT_TRUE(ranAfter);
  auto errors = sink.Errors();
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].code, E_BOUNDS);
  EXPECT_EQ(errors[0].message, "no entry 3 in a list of 2");
  EXPECT_EQ(errors[0].thread, ui.Id());
  EXPECT_EQ(errors[1].code, E_FAIL);
}

TEST_F(AttachedDispatcherTest, ProcessQueueRunsWhatIsQueuedAndWhatThatQueues) {
  int runs = 0;
  m_dispatcher->Post([&] {
    ++runs;
    m_dispatcher->Post([&] { ++runs; });
  });
  m_dispatcher->Post([&] { ++runs; });
  EXPECT_FALSE(m_dispatcher->IsIdle());
  // The count covers work added during the call: two items were queued, the first queues a third,
  // and one call runs 3. Processing only what was there at the start would give 2.
  EXPECT_EQ(m_dispatcher->ProcessQueue(), 3u);
  EXPECT_EQ(runs, 3);
  EXPECT_TRUE(m_dispatcher->IsIdle());
  EXPECT_EQ(m_dispatcher->ProcessQueue(), 0u);
}

TEST_F(AttachedDispatcherTest, StopDropsQueuedWorkAndReleasesWhatItCaptured) {
  auto captured = std::make_shared<int>(0);
  std::weak_ptr<int> observer = captured;
  bool ran = false;
  ASSERT_TRUE(m_dispatcher->Post([captured, &ran] { ran = true; }));
  // With the test's own reference gone, the queued closure is the sole owner, so the weak pointer
  // shows exactly when that closure is destroyed.
  captured.reset();
  EXPECT_FALSE(observer.expired());

  m_dispatcher->Stop();
  EXPECT_TRUE(m_dispatcher->IsStopped());
  // Looked at before ProcessQueue is called, so it is Stop itself that must release the capture.
  EXPECT_TRUE(observer.expired());
  EXPECT_EQ(m_dispatcher->ProcessQueue(), 0u);
  EXPECT_FALSE(ran);
}

TEST_F(AttachedDispatcherTest, PostAfterStopIsRefusedAndReleasesTheWork) {
  m_dispatcher->Stop();
  auto captured = std::make_shared<int>(0);
  std::weak_ptr<int> observer = captured;
  bool ran = false;
  // The pointer is moved into the closure, so nothing else keeps the integer alive once the
  // refused work is gone.
  EXPECT_FALSE(m_dispatcher->Post([captured = std::move(captured), &ran] { ran = true; }));
  EXPECT_TRUE(observer.expired());
  EXPECT_EQ(m_dispatcher->ProcessQueue(), 0u);
  EXPECT_FALSE(ran);
}

TEST_F(AttachedDispatcherTest, StopIsSafeFromWorkThatIsRunning) {
  bool ranAfterStop = false;
  m_dispatcher->Post([&] { m_dispatcher->Stop(); });
  m_dispatcher->Post([&] { ranAfterStop = true; });
  // The item that calls Stop still finishes and is counted; the one behind it is dropped, hence 1
  // and not 2.
  EXPECT_EQ(m_dispatcher->ProcessQueue(), 1u);
  EXPECT_FALSE(ranAfterStop);
}

TEST(DispatcherDropTest, WorkThatPostsWhileItIsDroppedDoesNotDeadlock) {
  auto dispatcher = std::make_shared<Dispatcher>();
  auto refused = std::make_shared<std::atomic<int>>(0);
  // Held through a shared_ptr, so the closure can be copied while the object inside still dies
  // only once.
  auto queued = std::make_shared<PostsWhenDropped>(dispatcher, refused);
  ASSERT_TRUE(dispatcher->Post([queued] {}));
  queued.reset();
  // Dropped by Stop, and dropped by a refused Post: both release outside the lock.
  ASSERT_TRUE(FinishesBeforeDeadline([dispatcher, refused] {
    dispatcher->Stop();
    auto late = std::make_shared<PostsWhenDropped>(dispatcher, refused);
    dispatcher->Post([late = std::move(late)] {});
  }));
  // One refusal comes from the destructor that Stop sets off, the other from the destructor set
  // off by the refused late Post.
  EXPECT_EQ(*refused, 2);
}

TEST(DispatcherTest, WaitUntilIdleIsFalseAtTheDeadlineWhileWorkRunsAndTrueOnceIdle) {
  UiThread ui;
  EXPECT_TRUE(ui.WaitUntilIdle());

  ASSERT_TRUE(ui.Hold());
  // Hold returns once its work has started, so the queue is empty here and it is the running work
  // alone that keeps the dispatcher from being idle.
  EXPECT_FALSE(ui.Dispatcher()->WaitUntilIdle(std::chrono::steady_clock::now() + 50ms));
  EXPECT_FALSE(ui.Dispatcher()->IsIdle());
  ui.Release();
  EXPECT_TRUE(ui.WaitUntilIdle());
  EXPECT_TRUE(ui.Dispatcher()->IsIdle());
}

TEST(DispatcherTest, WaitUntilIdleReturnsOnceStopped) {
  UiThread ui;
  ASSERT_TRUE(ui.Hold());
  ui.Dispatcher()->Stop();
  // The held work has not been released, so the wait should end because of the stop and not
  // because the work finished.
  EXPECT_TRUE(ui.WaitUntilIdle());
}

TEST(DispatcherTest, WakeCallbackRunsOnThePostingThreadForEachAcceptedPost) {
  auto dispatcher = std::make_shared<Dispatcher>();
  std::atomic<int> wakes{0};
  std::thread::id wakeThread;
  dispatcher->SetWakeCallback([&] {
    ++wakes;
    wakeThread = std::this_thread::get_id();
  });
  std::thread::id poster;
  std::thread([&] {
    poster = std::this_thread::get_id();
    EXPECT_TRUE(dispatcher->Post([] {}));
    EXPECT_TRUE(dispatcher->Post([] {}));
  }).join();
  // Two posts give two wakes, although the first item is still queued when the second arrives:
  // wakes are not merged. The join makes the poster's writes visible here.
  EXPECT_EQ(wakes, 2);
  EXPECT_EQ(wakeThread, poster);

  dispatcher->Stop();
  EXPECT_FALSE(dispatcher->Post([] {}));
  // A refused post must not wake anyone, so the count stays at 2.
  EXPECT_EQ(wakes, 2);
}

TEST(DispatcherTest, WakeCallbackThatThrowsIsRoutedAndThePostStands) {
  ScopedErrorSink sink;
  auto dispatcher = std::make_shared<Dispatcher>();
  dispatcher->SetWakeCallback([] { throw hresult_error(E_UNEXPECTED, "the terminal is gone"); });
  EXPECT_TRUE(dispatcher->Post([] {}));
  // The callback threw, yet the item stays queued and Post reported success.
  EXPECT_FALSE(dispatcher->IsIdle());
  ASSERT_EQ(sink.Errors().size(), 1u);
  EXPECT_EQ(sink.Errors()[0].message, "the terminal is gone");
  dispatcher->Stop();
}

TEST(DispatcherTest, ThreadAccessBelongsToTheUiThreadAlone) {
  UiThread ui;
  auto const& dispatcher = ui.Dispatcher();
  ui.Run([&] {
    EXPECT_TRUE(dispatcher->HasThreadAccess());
    EXPECT_EQ(Dispatcher::ForCurrentThread(), dispatcher);
    // The dispatcher is also the thread's synchronisation context, which is what lets a waiting
    // coroutine find its way back to this thread.
    EXPECT_EQ(SynchronizationContext::Current(), dispatcher);
    EXPECT_NO_THROW(CheckThreadAccess(dispatcher.get(), "MessageDialog"));
  });
  EXPECT_FALSE(dispatcher->HasThreadAccess());
  EXPECT_EQ(Dispatcher::ForCurrentThread(), nullptr);
  EXPECT_EQ(SynchronizationContext::Current(), nullptr);
  EXPECT_THROW_HRESULT(CheckThreadAccess(dispatcher.get(), "MessageDialog"), RPC_E_WRONG_THREAD, "MessageDialog");
  // Without a dispatcher the check fails with the same wrong-thread error, naming what was being
  // accessed.
  EXPECT_THROW_HRESULT(CheckThreadAccess(nullptr, "Window::Current"), RPC_E_WRONG_THREAD, "Window::Current");
}

TEST(DispatcherTest, DetachEndsTheThreadsAccess) {
  auto dispatcher = std::make_shared<Dispatcher>();
  dispatcher->AttachCurrentThread();
  EXPECT_TRUE(dispatcher->HasThreadAccess());
  dispatcher->DetachCurrentThread();
  // Detaching has to undo everything that attaching set: the access, the current dispatcher and
  // the synchronisation context.
  EXPECT_FALSE(dispatcher->HasThreadAccess());
  EXPECT_EQ(Dispatcher::ForCurrentThread(), nullptr);
  EXPECT_EQ(SynchronizationContext::Current(), nullptr);
}

}  // namespace
}  // namespace winrt::impl
