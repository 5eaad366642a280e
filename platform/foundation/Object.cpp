#include "Object.h"

namespace winrt::impl {

namespace {
thread_local std::shared_ptr<void> t_pendingSelf;
}

void detail::SetPendingSelf(std::shared_ptr<void> block) noexcept { t_pendingSelf = std::move(block); }

std::shared_ptr<void> detail::TakePendingSelf() noexcept { return std::exchange(t_pendingSelf, nullptr); }

Object::Object() noexcept {
  if (auto block = detail::TakePendingSelf()) m_self = std::shared_ptr<Object>(std::move(block), this);
}

Object::~Object() = default;

}  // namespace winrt::impl
