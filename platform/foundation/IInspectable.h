#pragma once
// Handles: value types around a shared runtime object, in the style of the platform's
// projection (button.Content(), label.Text(value)). A null handle used where an object
// is needed raises E_POINTER; a conversion to the wrong kind raises E_NOINTERFACE.
//
// Every handle type H names the implementation it reaches as H::implementation_type;
// as<H>() succeeds when the object is (or derives from) that implementation.

#include <memory>
#include <string_view>
#include <type_traits>

#include "HresultError.h"
#include "Object.h"

namespace winrt::Windows::Foundation {

class IInspectable {
 public:
  using implementation_type = impl::Object;

  IInspectable() noexcept = default;
  IInspectable(std::nullptr_t) noexcept {}
  explicit IInspectable(std::shared_ptr<impl::Object> object) noexcept : m_object(std::move(object)) {}

  explicit operator bool() const noexcept { return m_object != nullptr; }

  template <class H>
  H as() const {
    if (!m_object) throw hresult_error(E_POINTER, "invalid cast: the object is null");
    if (!dynamic_cast<typename H::implementation_type*>(m_object.get())) {
      throw hresult_error(E_NOINTERFACE, "invalid cast: the object is not of the requested kind");
    }
    return H(m_object);
  }

  template <class H>
  H try_as() const noexcept {
    if (m_object && dynamic_cast<typename H::implementation_type*>(m_object.get())) return H(m_object);
    return H(nullptr);
  }

  std::shared_ptr<impl::Object> const& get_abi() const noexcept { return m_object; }

  friend bool operator==(IInspectable const& a, IInspectable const& b) noexcept { return a.m_object == b.m_object; }

 protected:
  // The implementation behind this handle. REQUIRES: the handle's own implementation type
  // or a base of it (never an unrelated interface: use as<>() for those).
  template <class T>
  T& self() const {
    if (!m_object) throw hresult_error(E_POINTER, "null object used where an object is needed");
    auto* p = dynamic_cast<T*>(m_object.get());
    if (!p) throw hresult_error(E_NOINTERFACE, "invalid cast: the object is not of the requested kind");
    return *p;
  }

 private:
  std::shared_ptr<impl::Object> m_object;
};

}  // namespace winrt::Windows::Foundation

namespace winrt {

// The implementation of a handle, for platform code: get_self<impl::Button>(button).
template <class T>
T* get_self(Windows::Foundation::IInspectable const& handle) noexcept {
  return dynamic_cast<T*>(handle.get_abi().get());
}

// Makes a runtime object and returns it as the handle type H.
template <class H, class D, class... Args>
H make(Args&&... args) {
  return H(std::static_pointer_cast<impl::Object>(make_self<D>(std::forward<Args>(args)...)));
}

}  // namespace winrt
