#pragma once
// A type entry for a platform type the application's types build on: its name and type
// only. It cannot be made through the entry.

#include "platform/xaml/XamlMetadata.h"

namespace Corvanta {

class XamlSystemBaseType final : public winrt::impl::Object, public winrt::impl::IXamlType {
 public:
  explicit XamlSystemBaseType(winrt::hstring fullName) : m_fullName(std::move(fullName)) {}

  winrt::Windows::UI::Xaml::Markup::IXamlType BaseType() const override { return nullptr; }
  winrt::hstring FullName() const override { return m_fullName; }
  winrt::Windows::UI::Xaml::Interop::TypeName UnderlyingType() const override {
    return {m_fullName, winrt::Windows::UI::Xaml::Interop::TypeKind::Metadata};
  }
  bool IsConstructible() const override { return false; }
  winrt::Windows::Foundation::IInspectable ActivateInstance() const override;

 private:
  winrt::hstring m_fullName;
};

}  // namespace Corvanta
