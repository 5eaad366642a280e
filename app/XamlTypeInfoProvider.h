#pragma once
// The application's table of XAML types: the catalogue page and the two platform base
// types it needs. An entry is made on its first query and then cached under its full
// name, so each type has one entry for the life of the provider. Safe to query from
// several threads.

#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>

#include "platform/xaml/XamlMetadata.h"

namespace Corvanta {

class XamlTypeInfoProvider final : public std::enable_shared_from_this<XamlTypeInfoProvider> {
 public:
  winrt::Windows::UI::Xaml::Markup::IXamlType GetXamlTypeByType(
      winrt::Windows::UI::Xaml::Interop::TypeName const& type);
  winrt::Windows::UI::Xaml::Markup::IXamlType GetXamlTypeByName(winrt::hstring const& typeName);

 private:
  winrt::Windows::UI::Xaml::Markup::IXamlType CreateXamlType(std::string_view typeName);

  std::mutex m_mutex;
  std::unordered_map<winrt::hstring, winrt::Windows::UI::Xaml::Markup::IXamlType> m_types;
};

}  // namespace Corvanta
