/*
 * Builds the catalogue page, ties its markup to its handlers and composes the server addresses.
 * The constructor loads the markup, during which Connect stores the label and the list and
 * subscribes the click handlers; only then can the version text be written. The load button's
 * handler starts DownloadFeatured, and the location functions supply the addresses that the
 * loading and installing flows use.
 */
#include "MainPage.h"

#include "platform/appmodel/Application.h"
#include "platform/appmodel/Package.h"
#include "platform/foundation/Strings.h"
#include "platform/xaml/Button.h"

namespace Corvanta {

using namespace winrt;
using namespace winrt::Windows::ApplicationModel;
using namespace winrt::Windows::Foundation;
using namespace winrt::Windows::UI::Xaml;
using namespace winrt::Windows::UI::Xaml::Controls;

namespace {

// "{0}.{1}.{2}" of major, minor and build; the revision is not shown.
hstring FormatVersion(PackageVersion const& version) {
  return to_hstring(version.Major) + "." + to_hstring(version.Minor) + "." + to_hstring(version.Build);
}

}  // namespace

MainPage::MainPage() {
  InitializeComponent();
  PackageVersion const version = Package::Current().Id().Version();
  // AppVersionLabel is null until Connect has run for id 1, so this must follow
  // InitializeComponent.
  AppVersionLabel.Text("App version: " + FormatVersion(version));
}

void MainPage::InitializeComponent() {
  if (_contentLoaded) return;
  // Set before loading, so a load that fails is not tried again on this page.
  _contentLoaded = true;
  Uri resourceLocator("ms-appx:///MainPage.xaml");
  Application::LoadComponent(*this, resourceLocator, ComponentResourceLocation::Application);
}

void MainPage::Connect(std::int32_t connectionId, IInspectable const& target) {
  switch (connectionId) {
    case 1:
      AppVersionLabel = target.as<TextBlock>();
      break;
    case 2:
      ListViewFeatured = target.as<ListView>();
      // The page holds the list, so a strong reference in the handler would make a cycle that
      // keeps both alive.
      ListViewFeatured.ItemClick({get_weak(), &MainPage::ListViewFeatured_ItemClick});
      break;
    case 3:
      target.as<Button>().Click({get_weak(), &MainPage::Button_Click});
      break;
    case 4:
      target.as<Button>().Click({get_weak(), &MainPage::InstallButton_Click});
      break;
    default:
      break;
  }
  _contentLoaded = true;
}

Markup::IComponentConnector MainPage::GetBindingConnector(std::int32_t, IInspectable const&) { return nullptr; }

void MainPage::Button_Click(IInspectable const&, RoutedEventArgs const&) { DownloadFeatured(); }

hstring MainPage::CatalogueListEndpoint() { return hstring(SERVER_URI) + "/api/apps"; }

hstring MainPage::CatalogueRecordEndpoint(std::int32_t id) {
  // "{0}/api/app/{1}": the base, then the id in decimal (a minus sign, no grouping).
  return hstring(SERVER_URI) + "/api/app/" + to_hstring(id);
}

// An icon of "a.png" gives SERVER_URI followed by "/app_icons/a.png"; an absent one ends at the
// slash. DownloadFeatured stores the result back in the record, so a second pass over the same
// record would prefix it twice.
hstring MainPage::IconLocation(std::optional<hstring> const& icon) {
  return hstring(SERVER_URI) + "/app_icons/" + icon.value_or(hstring());
}

hstring MainPage::PackageLocation(std::optional<hstring> const& downloadurl) {
  return hstring(SERVER_URI) + "/appx/" + downloadurl.value_or(hstring());
}

}  // namespace Corvanta
