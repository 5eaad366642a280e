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
// The control block of the object being made on this thread and the bytes it is built
// in. Only the Object base built inside those bytes takes it, so an object made while
// the constructor's arguments are built (a default argument, a conversion) neither takes
// the outer object's self nor makes it lose it.
struct PendingSelf {
  std::shared_ptr<void> block;
  void const* begin = nullptr;
  std::size_t size = 0;
};

// Installs `pending` for the current thread; gives back what was pending before.
PendingSelf ExchangePendingSelf(PendingSelf pending) noexcept;

// Makes `pending` current while an object is built and puts back what was current
// before, also when the constructor throws.
class PendingSelfScope {
 public:
  explicit PendingSelfScope(PendingSelf pending) noexcept : m_previous(ExchangePendingSelf(std::move(pending))) {}
  PendingSelfScope(PendingSelfScope const&) = delete;
  PendingSelfScope& operator=(PendingSelfScope const&) = delete;
  ~PendingSelfScope() { ExchangePendingSelf(std::move(m_previous)); }

 private:
  PendingSelf m_previous;
};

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
  D* object = nullptr;
  {
    detail::PendingSelfScope pending({storage, storage->bytes, sizeof(D)});
    object = ::new (static_cast<void*>(storage->bytes)) D(std::forward<Args>(args)...);
  }
  storage->built = true;
  std::shared_ptr<D> self(storage, object);
  // A type may finish its construction once it is fully built and shared (the
  // application object registers itself with the platform this way).
  if constexpr (requires { object->FinalConstruct(); }) object->FinalConstruct();
  return self;
}

}  // namespace winrt::impl

namespace winrt {
using impl::make_self;
}
