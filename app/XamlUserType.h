#pragma once
// A type entry of the application's own (a page): constructible through its activator,
// with a base type found by name in the provider that made it.

#include <functional>
#include <memory>

#include "platform/xaml/XamlMetadata.h"

namespace Corvanta {

class XamlTypeInfoProvider;

class XamlUserType final : public winrt::impl::Object, public winrt::impl::IXamlType {
 public:
  using Activator = std::function<winrt::Windows::Foundation::IInspectable()>;

  XamlUserType(std::weak_ptr<XamlTypeInfoProvider> provider, winrt::hstring fullName, winrt::hstring baseTypeName,
               Activator activator);

  winrt::Windows::UI::Xaml::Markup::IXamlType BaseType() const override;
  winrt::hstring FullName() const override { return m_fullName; }
  winrt::Windows::UI::Xaml::Interop::TypeName UnderlyingType() const override;
  bool IsConstructible() const override { return static_cast<bool>(m_activator); }
  winrt::Windows::Foundation::IInspectable ActivateInstance() const override;

  // Defined by the application itself, not by the platform.
  bool IsLocalType() const { return true; }

 private:
  std::weak_ptr<XamlTypeInfoProvider> m_provider;
  winrt::hstring m_fullName;
  winrt::hstring m_baseTypeName;
  Activator m_activator;
};

}  // namespace Corvanta
