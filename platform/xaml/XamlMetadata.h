#pragma once
// The XAML framework's type information: IXamlType (one type's entry: its name, its base,
// how to make one) and IXamlMetadataProvider (finds entries by type or full name). The
// application implements both; the frame asks the application's provider when it
// navigates, and makes the page through the entry's ActivateInstance.

#include <vector>

#include "../foundation/IInspectable.h"
#include "TypeName.h"

namespace winrt::Windows::UI::Xaml::Markup {
class IXamlType;
struct XmlnsDefinition {
  hstring XmlNamespace;
  hstring Namespace;
};
}  // namespace winrt::Windows::UI::Xaml::Markup

namespace winrt::impl {

// What an object that is a type entry implements.
class IXamlType {
 public:
  virtual ~IXamlType() = default;
  virtual Windows::UI::Xaml::Markup::IXamlType BaseType() const = 0;
  virtual hstring FullName() const = 0;
  virtual Windows::UI::Xaml::Interop::TypeName UnderlyingType() const = 0;
  virtual bool IsConstructible() const = 0;
  // E_NOTIMPL for a type that cannot be made.
  virtual Windows::Foundation::IInspectable ActivateInstance() const = 0;
};

// What the application object implements to answer type-information queries.
class IXamlMetadataProvider {
 public:
  virtual ~IXamlMetadataProvider() = default;
  virtual Windows::UI::Xaml::Markup::IXamlType GetXamlType(Windows::UI::Xaml::Interop::TypeName const& type) = 0;
  virtual Windows::UI::Xaml::Markup::IXamlType GetXamlType(hstring const& fullName) = 0;
  virtual std::vector<Windows::UI::Xaml::Markup::XmlnsDefinition> GetXmlnsDefinitions() = 0;
};

}  // namespace winrt::impl

namespace winrt::Windows::UI::Xaml::Markup {

class IXamlType : public Foundation::IInspectable {
 public:
  using implementation_type = impl::IXamlType;
  using IInspectable::IInspectable;

  IXamlType BaseType() const { return self<impl::IXamlType>().BaseType(); }
  hstring FullName() const { return self<impl::IXamlType>().FullName(); }
  Interop::TypeName UnderlyingType() const { return self<impl::IXamlType>().UnderlyingType(); }
  bool IsConstructible() const { return self<impl::IXamlType>().IsConstructible(); }
  Foundation::IInspectable ActivateInstance() const { return self<impl::IXamlType>().ActivateInstance(); }
};

class IXamlMetadataProvider : public Foundation::IInspectable {
 public:
  using implementation_type = impl::IXamlMetadataProvider;
  using IInspectable::IInspectable;

  IXamlType GetXamlType(Interop::TypeName const& type) const {
    return self<impl::IXamlMetadataProvider>().GetXamlType(type);
  }
  IXamlType GetXamlType(hstring const& fullName) const {
    return self<impl::IXamlMetadataProvider>().GetXamlType(fullName);
  }
  std::vector<XmlnsDefinition> GetXmlnsDefinitions() const {
    return self<impl::IXamlMetadataProvider>().GetXmlnsDefinitions();
  }
};

}  // namespace winrt::Windows::UI::Xaml::Markup
