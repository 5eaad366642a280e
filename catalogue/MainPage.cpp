#include "MainPage.h"

#include <array>
#include <charconv>

#include "platform/appmodel/Application.h"
#include "platform/appmodel/Package.h"
#include "platform/xaml/Button.h"

namespace Corvanta {

using namespace winrt;
using namespace winrt::Windows::ApplicationModel;
using namespace winrt::Windows::Foundation;
using namespace winrt::Windows::UI::Xaml;
using namespace winrt::Windows::UI::Xaml::Controls;

namespace {

void AppendDecimal(hstring& text, unsigned value) {
  std::array<char, 8> digits{};
  auto [end, ec] = std::to_chars(digits.data(), digits.data() + digits.size(), value);
  (void)ec;
  text.append(digits.data(), end);
}

// "{0}.{1}.{2}" of major, minor and build; the revision is not shown.
hstring FormatVersion(PackageVersion const& version) {
  hstring text;
  AppendDecimal(text, version.Major);
  text += '.';
  AppendDecimal(text, version.Minor);
  text += '.';
  AppendDecimal(text, version.Build);
  return text;
}

}  // namespace

MainPage::MainPage() {
  InitializeComponent();
  PackageVersion const version = Package::Current().Id().Version();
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

// The featured list is loaded from the catalogue server; until then a press changes nothing.
void MainPage::DownloadFeatured() {}

void MainPage::ListViewFeatured_ItemClick(IInspectable const&, ItemClickEventArgs const&) {}

void MainPage::InstallButton_Click(IInspectable const&, RoutedEventArgs const&) {}

}  // namespace Corvanta
