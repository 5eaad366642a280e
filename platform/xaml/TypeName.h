#pragma once
// TypeName: a type as the XAML framework names it ("Corvanta.MainPage").
// xaml_typename<T>() gives T's, from T::RuntimeClassName().

#include "../foundation/Hresult.h"

namespace winrt::Windows::UI::Xaml::Interop {

enum class TypeKind { Primitive = 0, Metadata = 1, Custom = 2 };

struct TypeName {
  hstring Name;
  TypeKind Kind = TypeKind::Custom;
  friend bool operator==(TypeName const&, TypeName const&) = default;
};

}  // namespace winrt::Windows::UI::Xaml::Interop

namespace winrt {

template <class T>
Windows::UI::Xaml::Interop::TypeName xaml_typename() {
  return {hstring(T::RuntimeClassName()), T::RuntimeClassKind()};
}

}  // namespace winrt
