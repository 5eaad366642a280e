/*
 * Keeps one shared context per thread in thread-local storage; SetCurrent replaces the calling
 * thread's, and null, the starting state, means none.
 */
#include "SynchronizationContext.h"

namespace winrt::impl {

namespace {
thread_local std::shared_ptr<SynchronizationContext> t_current;
}

std::shared_ptr<SynchronizationContext> SynchronizationContext::Current() noexcept { return t_current; }

void SynchronizationContext::SetCurrent(std::shared_ptr<SynchronizationContext> context) noexcept {
  t_current = std::move(context);
}

}  // namespace winrt::impl
