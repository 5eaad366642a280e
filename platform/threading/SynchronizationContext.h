#pragma once
// The synchronisation context of a thread: where a flow that waits on this thread goes
// on once the operation it waits for has finished. The UI thread's context is its
// dispatcher; other threads have none, and their waits go on on the completing thread.

#include <functional>
#include <memory>

namespace winrt::impl {

class SynchronizationContext {
 public:
  virtual ~SynchronizationContext() = default;

  // Queues work to run on the context. False when the context takes no more work (a
  // stopped dispatcher): the work has then been dropped, and with it what it captured.
  virtual bool Post(std::function<void()> work) noexcept = 0;

  static std::shared_ptr<SynchronizationContext> Current() noexcept;
  static void SetCurrent(std::shared_ptr<SynchronizationContext> context) noexcept;
};

}  // namespace winrt::impl
