#pragma once
// IIterable<T>: a sequence a caller hands to the platform, as a handle. It is null (no
// sequence at all, which the platform's methods accept where the sequence is optional) or
// it wraps a list of values that is only read from then on, so it may be handed to
// another thread. Iterating a null one raises E_POINTER.

#include <memory>
#include <utility>
#include <vector>

#include "IInspectable.h"

namespace winrt::impl {

template <class T>
class IterableVector final : public Object {
 public:
  explicit IterableVector(std::vector<T> items) : m_items(std::move(items)) {}

  std::vector<T> const& Items() const noexcept { return m_items; }

 private:
  std::vector<T> const m_items;
};

}  // namespace winrt::impl

namespace winrt::Windows::Foundation::Collections {

template <class T>
class IIterable : public IInspectable {
 public:
  using implementation_type = impl::IterableVector<T>;
  using IInspectable::IInspectable;

  IIterable(std::vector<T> items) : IInspectable(make_self<impl::IterableVector<T>>(std::move(items))) {}

  auto begin() const { return items().begin(); }
  auto end() const { return items().end(); }

 private:
  std::vector<T> const& items() const { return self<impl::IterableVector<T>>().Items(); }
};

}  // namespace winrt::Windows::Foundation::Collections
