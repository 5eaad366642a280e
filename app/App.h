#pragma once
// App: the application object. It shows the catalogue page in the window's root frame
// on launch, turns a failed navigation into an error, completes suspension at once,
// and answers the XAML framework's type-information queries.

#include <memory>
#include <mutex>

#include "XamlTypeInfoProvider.h"
#include "platform/appmodel/Application.h"
#include "platform/xaml/Frame.h"
#include "platform/xaml/XamlMetadata.h"

namespace Corvanta {

class App final : public winrt::Windows::UI::Xaml::ApplicationT<App>, public winrt::impl::IXamlMetadataProvider {
 public:
  App();

  void InitializeComponent();

  void OnLaunched(winrt::Windows::ApplicationModel::Activation::LaunchActivatedEventArgs const& e) override;

  winrt::Windows::UI::Xaml::Markup::IXamlType GetXamlType(
      winrt::Windows::UI::Xaml::Interop::TypeName const& type) override;
  winrt::Windows::UI::Xaml::Markup::IXamlType GetXamlType(winrt::hstring const& fullName) override;
  std::vector<winrt::Windows::UI::Xaml::Markup::XmlnsDefinition> GetXmlnsDefinitions() override;

 private:
  void OnSuspending(winrt::Windows::Foundation::IInspectable const& sender,
                    winrt::Windows::ApplicationModel::SuspendingEventArgs const& e);
  void OnNavigationFailed(winrt::Windows::Foundation::IInspectable const& sender,
                          winrt::Windows::UI::Xaml::Navigation::NavigationFailedEventArgs const& e);

  // Made by the first type-information query, from whichever thread asks first.
  XamlTypeInfoProvider& Provider();

  bool _contentLoaded = false;
  std::once_flag _providerCreated;
  std::shared_ptr<XamlTypeInfoProvider> _provider;
};

}  // namespace Corvanta
