/*
 * Starts threads through WorkerThreads and checks when they are stopped, joined and forgotten. A
 * shared Task is captured by both the work and the stop callback, so its reference count shows
 * what the container still holds, while its counters show how the thread ended. Start hands back a
 * key that Join takes; StopAndJoinAll calls the stops and joins, and the container can be used
 * again afterwards. A finished thread stays counted until someone joins it, be it Join,
 * StopAndJoinAll, the next Start or the destructor.
 */
#include "platform/threading/WorkerThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "support/Signal.h"

namespace winrt::impl {
namespace {

using corvanta_test::Signal;
using corvanta_test::WaitUntil;

// Work that waits until it is stopped or let go (or a generous deadline passes, so that a
// fault fails the test instead of hanging it).
struct Task {
  // Raised either by the test or by the stop callback. The stops counter tells the two apart: 0
  // means the test let the work go.
  Signal go;
  std::atomic<int> stops{0};
  std::atomic<bool> returned{false};
  // Written by the work without a lock, so it is read only after the thread has been joined.
  std::thread::id thread;
};

// Each callback captures its own copy of the pointer. With the test's copy the count is 3 while
// the thread runs, 2 once the work has been released and 1 when the stop is gone too.
WorkerThreads::Key StartTask(WorkerThreads& threads, std::shared_ptr<Task> const& task) {
  return threads.Start(
      [task] {
        task->thread = std::this_thread::get_id();
        task->go.Wait();
        task->returned = true;
      },
      [task] {
        ++task->stops;
        task->go.Raise();
      });
}

// Neither the work nor the stop of a thread that has been joined is kept.
bool Forgotten(std::shared_ptr<Task> const& task) { return task.use_count() == 1; }

TEST(WorkerThreadsTest, StopAndJoinAllStopsEveryThreadAndJoinsIt) {
  WorkerThreads threads;
  std::vector<std::shared_ptr<Task>> tasks;
  std::vector<WorkerThreads::Key> keys;
  for (int i = 0; i < 3; ++i) {
    tasks.push_back(std::make_shared<Task>());
    keys.push_back(StartTask(threads, tasks.back()));
  }
  EXPECT_EQ(threads.Count(), 3u);
  EXPECT_NE(keys[0], 0u);
  EXPECT_NE(keys[0], keys[1]);
  EXPECT_NE(keys[1], keys[2]);

  // The tasks are still waiting on go at this point, so the joins can return promptly only if each
  // stop is called first.
  ASSERT_TRUE(corvanta_test::FinishesBeforeDeadline([&] { threads.StopAndJoinAll(); }));
  EXPECT_EQ(threads.Count(), 0u);
  for (auto const& task : tasks) {
    // Exactly one stop for each thread: a second call would show as 2.
    EXPECT_EQ(task->stops, 1);
    EXPECT_TRUE(task->returned);
    EXPECT_NE(task->thread, std::this_thread::get_id());
    EXPECT_TRUE(Forgotten(task));
  }
}

TEST(WorkerThreadsTest, ThreadsStartedAfterStopAndJoinAllRunAsUsual) {
  WorkerThreads threads;
  auto const before = std::make_shared<Task>();
  StartTask(threads, before);
  threads.StopAndJoinAll();

  auto const after = std::make_shared<Task>();
  StartTask(threads, after);
  EXPECT_EQ(threads.Count(), 1u);
  after->go.Raise();
  ASSERT_TRUE(WaitUntil([&] { return after->returned.load(); }));
  // This task ended through go, so a stop count of 0 shows that the earlier StopAndJoinAll left no
  // lasting stop behind.
  EXPECT_EQ(after->stops, 0);
  EXPECT_EQ(before->stops, 1);
}

TEST(WorkerThreadsTest, TheNextStartJoinsTheThreadsThatHaveFinished) {
  WorkerThreads threads;
  auto const finished = std::make_shared<Task>();
  auto const running = std::make_shared<Task>();
  StartTask(threads, finished);
  StartTask(threads, running);
  finished->go.Raise();
  // Its work is let go once it has reported in.
  ASSERT_TRUE(WaitUntil([&] { return finished.use_count() == 2; }));
  // The finished thread still counts, since nothing has joined it yet.
  EXPECT_EQ(threads.Count(), 2u);

  auto const next = std::make_shared<Task>();
  StartTask(threads, next);
  // Three threads have been started by now, so a count of 2 means that Start joined the finished
  // one.
  EXPECT_EQ(threads.Count(), 2u);  // running and next
  EXPECT_TRUE(Forgotten(finished));
  EXPECT_FALSE(Forgotten(running));
  EXPECT_EQ(finished->stops, 0);
  // The two remaining tasks still wait on go, and their stops are what releases them.
  threads.StopAndJoinAll();
}

TEST(WorkerThreadsTest, JoinWaitsForTheNamedThreadsOnly) {
  WorkerThreads threads;
  auto const named = std::make_shared<Task>();
  auto const other = std::make_shared<Task>();
  WorkerThreads::Key const namedKey = StartTask(threads, named);
  StartTask(threads, other);
  named->go.Raise();

  // The second entry stands for a key that belongs to no thread; Join must pass over it and still
  // join the first.
  WorkerThreads::Key const keys[] = {namedKey, namedKey + 100};
  ASSERT_TRUE(corvanta_test::FinishesBeforeDeadline([&] { threads.Join(keys); }));
  EXPECT_TRUE(named->returned);
  EXPECT_TRUE(Forgotten(named));
  EXPECT_EQ(named->stops, 0);
  EXPECT_EQ(threads.Count(), 1u);
  // The other task was neither let go nor stopped, so Join must have returned while it was still
  // waiting.
  EXPECT_FALSE(other->returned);
  EXPECT_EQ(other->stops, 0);

  // A key already joined is passed over.
  threads.Join(keys);
  EXPECT_EQ(threads.Count(), 1u);
  threads.StopAndJoinAll();
}

// What a thread's own work may do with its own threads: end the run, or join its own.
enum class OwnCall { StopAndJoinAll, JoinItself };

class WorkerThreadsOwnCallTest : public ::testing::TestWithParam<OwnCall> {};

TEST_P(WorkerThreadsOwnCallTest, AThreadNeverJoinsItselfAndStaysKnownUntilJoined) {
  WorkerThreads threads;
  auto const other = std::make_shared<Task>();
  StartTask(threads, other);

  auto const ownStops = std::make_shared<std::atomic<int>>(0);
  // The work needs its own key, but Start returns the key when the thread may already be running.
  // The work therefore blocks in key.get() until set_value has stored it. A shared_future is used
  // because, unlike a plain future, it can be copied into the callback.
  std::promise<WorkerThreads::Key> ownKey;
  std::shared_future<WorkerThreads::Key> const key = ownKey.get_future().share();
  auto const called = std::make_shared<Signal>();
  OwnCall const call = GetParam();
  ownKey.set_value(threads.Start(
      [&threads, key, called, call] {
        if (call == OwnCall::StopAndJoinAll) {
          threads.StopAndJoinAll();
        } else {
          WorkerThreads::Key const own[] = {key.get()};
          threads.Join(own);
        }
        // Reached only when the call above has returned, so a thread that waited for itself would
        // leave this signal unraised.
        called->Raise();
      },
      [ownStops] { ++*ownStops; }));

  if (call == OwnCall::StopAndJoinAll) {
    ASSERT_TRUE(called->Wait());
    // The caller's own stop is called like the others, although its thread is not joined.
    EXPECT_EQ(*ownStops, 1);
    EXPECT_EQ(other->stops, 1);
    EXPECT_TRUE(Forgotten(other));
  } else {
    ASSERT_TRUE(called->Wait());
    EXPECT_EQ(*ownStops, 0);
    EXPECT_EQ(other->stops, 0);
    EXPECT_FALSE(Forgotten(other));
  }
  // Its own thread stays known until somebody else joins it.
  EXPECT_EQ(threads.Count(), call == OwnCall::StopAndJoinAll ? 1u : 2u);
  // Called from the test's thread, which may join the thread that could not join itself.
  threads.StopAndJoinAll();
  EXPECT_EQ(threads.Count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Calls, WorkerThreadsOwnCallTest,
                         ::testing::Values(OwnCall::StopAndJoinAll, OwnCall::JoinItself), [](auto const& tested) {
                           return tested.param == OwnCall::StopAndJoinAll ? "StopAndJoinAll" : "JoinItself";
                         });

TEST(WorkerThreadsTest, WorkWithoutAStopIsJoinedOnceItEnds) {
  auto const task = std::make_shared<Task>();
  {
    WorkerThreads threads;
    threads.Start(
        [task] {
          task->go.Wait();
          task->returned = true;
        },
        nullptr);
    // With no stop callback, StopAndJoinAll has no way to end this work, so it is let go first.
    // Otherwise the join would last until the wait in the work ran out.
    task->go.Raise();
    threads.StopAndJoinAll();
    EXPECT_TRUE(task->returned);
    EXPECT_EQ(threads.Count(), 0u);
  }
  EXPECT_TRUE(Forgotten(task));
}

TEST(WorkerThreadsTest, DestructionJoinsEveryThread) {
  auto const task = std::make_shared<Task>();
  {
    WorkerThreads threads;
    StartTask(threads, task);
    // The work is let go before the scope ends, so the destructor has just a join to do. The test
    // does not look at whether a stop was called.
    task->go.Raise();
  }
  EXPECT_TRUE(task->returned);
  EXPECT_TRUE(Forgotten(task));
}

}  // namespace
}  // namespace winrt::impl
