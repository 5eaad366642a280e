/*
 * Holds, per thread, the storage of the object being made, and lets the Object base built inside
 * those bytes take its weak self from it.
 */
#include "Object.h"

#include <functional>

namespace winrt::impl {

namespace {
thread_local detail::PendingSelf t_pendingSelf;
}

detail::PendingSelf detail::ExchangePendingSelf(PendingSelf pending) noexcept {
  return std::exchange(t_pendingSelf, std::move(pending));
}

Object::Object() noexcept {
  auto& pending = t_pendingSelf;
  if (!pending.block) return;
  std::less<void const*> before;
  void const* self = this;
  void const* end = static_cast<std::byte const*>(pending.begin) + pending.size;
  if (before(self, pending.begin) || !before(self, end)) return;
  // The pointer shares the storage's count but points at this object. Moving the block out empties
  // it, so a further Object within the same bytes takes nothing.
  m_self = std::shared_ptr<Object>(std::move(pending.block), this);
}

Object::~Object() = default;

}  // namespace winrt::impl
