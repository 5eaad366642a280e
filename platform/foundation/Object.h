#pragma once
// impl::Object: the root of every runtime object of the stand-in. Runtime objects are
// shared (std::shared_ptr) and are made with make_self, which lets an object hand out
// weak references to itself already inside its constructor, the way a page subscribes
// its handlers while its markup loads.

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace winrt::impl {

class Object {
 public:
  Object() noexcept;
  Object(Object const&) = delete;
  Object& operator=(Object const&) = delete;
  virtual ~Object();

  // Empty for an object that was not made with make_self.
  std::weak_ptr<Object> get_weak_object() const noexcept { return m_self; }
  std::shared_ptr<Object> get_strong_object() const noexcept { return m_self.lock(); }

 private:
  std::weak_ptr<Object> m_self;
};

namespace detail {
// The control block of the object being made on this thread, picked up by the
// constructor of its Object base (the first base to be constructed).
void SetPendingSelf(std::shared_ptr<void> block) noexcept;
std::shared_ptr<void> TakePendingSelf() noexcept;

template <class D>
struct Storage {
  alignas(D) std::byte bytes[sizeof(D)];
  bool built = false;
  Storage() = default;
  Storage(Storage const&) = delete;
  Storage& operator=(Storage const&) = delete;
  ~Storage() {
    if (built) std::launder(reinterpret_cast<D*>(bytes))->~D();
  }
};
}  // namespace detail

template <class D, class... Args>
std::shared_ptr<D> make_self(Args&&... args) {
  static_assert(std::is_base_of_v<Object, D>, "make_self makes runtime objects");
  auto storage = std::make_shared<detail::Storage<D>>();
  detail::SetPendingSelf(storage);
  D* object = nullptr;
  try {
    object = ::new (static_cast<void*>(storage->bytes)) D(std::forward<Args>(args)...);
  } catch (...) {
    detail::SetPendingSelf(nullptr);
    throw;
  }
  storage->built = true;
  return std::shared_ptr<D>(storage, object);
}

}  // namespace winrt::impl

namespace winrt {
using impl::make_self;
}
