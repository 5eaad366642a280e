/*
 * Keeps what the provider supplied and resolves the rest on demand: the base type is looked up by
 * name on each call, and activation runs the stored function.
 */
#include "XamlUserType.h"

#include "XamlTypeInfoProvider.h"

namespace Corvanta {

using namespace winrt;
using namespace winrt::Windows::UI::Xaml;

XamlUserType::XamlUserType(std::weak_ptr<XamlTypeInfoProvider> provider, hstring fullName, hstring baseTypeName,
                           Activator activator)
    : m_provider(std::move(provider)),
      m_fullName(std::move(fullName)),
      m_baseTypeName(std::move(baseTypeName)),
      m_activator(std::move(activator)) {}

Markup::IXamlType XamlUserType::BaseType() const {
  // The provider's cache owns this entry, so a strong pointer back would form a cycle. Once the
  // provider is gone, the base type is null.
  auto provider = m_provider.lock();
  return provider ? provider->GetXamlTypeByName(m_baseTypeName) : nullptr;
}

Interop::TypeName XamlUserType::UnderlyingType() const { return {m_fullName, Interop::TypeKind::Custom}; }

Windows::Foundation::IInspectable XamlUserType::ActivateInstance() const {
  if (!m_activator) throw hresult_error(E_NOTIMPL, m_fullName + " cannot be made");
  return m_activator();
}

}  // namespace Corvanta
