/*
 * Resolves XAML type names through one locked cache. A query by TypeName is reduced to its name; a
 * miss goes to CreateXamlType, and a non-null result is stored before it is returned.
 */
#include "XamlTypeInfoProvider.h"

#include "XamlSystemBaseType.h"
#include "XamlUserType.h"
#include "catalogue/MainPage.h"

namespace Corvanta {

using namespace winrt;
using namespace winrt::Windows::UI::Xaml;

namespace {
constexpr std::string_view kMainPage = "Corvanta.MainPage";
constexpr std::string_view kPage = "Windows.UI.Xaml.Controls.Page";
constexpr std::string_view kUserControl = "Windows.UI.Xaml.Controls.UserControl";
}  // namespace

Markup::IXamlType XamlTypeInfoProvider::GetXamlTypeByType(Interop::TypeName const& type) {
  return GetXamlTypeByName(type.Name);
}

Markup::IXamlType XamlTypeInfoProvider::GetXamlTypeByName(hstring const& typeName) {
  if (typeName.empty()) return nullptr;
  // Held while the entry is made, so two threads that miss on one name cannot make two entries.
  // CreateXamlType must not query by name itself: std::mutex is not recursive.
  std::lock_guard lock(m_mutex);
  if (auto found = m_types.find(typeName); found != m_types.end()) return found->second;
  auto entry = CreateXamlType(typeName);
  if (entry) m_types.emplace(typeName, entry);
  return entry;
}

Markup::IXamlType XamlTypeInfoProvider::CreateXamlType(std::string_view typeName) {
  if (typeName == kMainPage) {
    // The lambda runs only on activation, so a type query makes no page.
    return Markup::IXamlType(make_self<XamlUserType>(weak_from_this(), hstring(kMainPage), hstring(kPage), [] {
      return Windows::Foundation::IInspectable(make_self<MainPage>());
    }));
  }
  if (typeName == kPage || typeName == kUserControl) {
    return Markup::IXamlType(make_self<XamlSystemBaseType>(hstring(typeName)));
  }
  return nullptr;
}

}  // namespace Corvanta
