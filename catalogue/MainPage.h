#pragma once
// MainPage: the catalogue page, the application's only page. Its markup
// (ms-appx:///MainPage.xaml) gives it the version label, the featured list and the
// buttons; Connect keeps the label and the list and subscribes the page's handlers.

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/foundation/Coroutine.h"
#include "platform/xaml/ComponentConnector.h"
#include "platform/xaml/ListView.h"
#include "platform/xaml/Page.h"
#include "platform/xaml/TextBlock.h"
#include "platform/xaml/TypeName.h"

namespace Corvanta {

class MainPage final : public winrt::Windows::UI::Xaml::Controls::PageT<MainPage>,
                       public winrt::impl::IComponentConnector,
                       public winrt::impl::IComponentConnector2 {
 public:
  static constexpr std::string_view RuntimeClassName() { return "Corvanta.MainPage"; }
  static constexpr winrt::Windows::UI::Xaml::Interop::TypeKind RuntimeClassKind() {
    return winrt::Windows::UI::Xaml::Interop::TypeKind::Custom;
  }

  MainPage();

  void InitializeComponent();
  void Connect(std::int32_t connectionId, winrt::Windows::Foundation::IInspectable const& target) override;
  winrt::Windows::UI::Xaml::Markup::IComponentConnector GetBindingConnector(
      std::int32_t connectionId, winrt::Windows::Foundation::IInspectable const& target) override;

  // Loads the featured list afresh: empties it at once, then fills it with the
  // catalogue server's list. Returns at the flow's first wait; nobody waits for it.
  winrt::fire_and_forget DownloadFeatured();

 private:
  void Button_Click(winrt::Windows::Foundation::IInspectable const& sender,
                    winrt::Windows::UI::Xaml::RoutedEventArgs const& e);
  void ListViewFeatured_ItemClick(winrt::Windows::Foundation::IInspectable const& sender,
                                  winrt::Windows::UI::Xaml::Controls::ItemClickEventArgs const& e);
  void InstallButton_Click(winrt::Windows::Foundation::IInspectable const& sender,
                           winrt::Windows::UI::Xaml::RoutedEventArgs const& e);

  // The catalogue server's base URL, fixed when the system is built.
  static constexpr std::string_view SERVER_URI = CORVANTA_SERVER_URI;

  // The server's locations: SERVER_URI followed by a path, by plain concatenation.
  static winrt::hstring CatalogueListEndpoint();
  static winrt::hstring CatalogueRecordEndpoint(std::int32_t id);
  static winrt::hstring IconLocation(std::optional<winrt::hstring> const& icon);
  static winrt::hstring PackageLocation(std::optional<winrt::hstring> const& downloadurl);

  winrt::Windows::UI::Xaml::Controls::TextBlock AppVersionLabel{nullptr};
  winrt::Windows::UI::Xaml::Controls::ListView ListViewFeatured{nullptr};
  bool _contentLoaded = false;
  // Counts presses of the load button. Only the newest load fills the list: a load that
  // a later press has overtaken adds nothing when its reply arrives. UI thread only.
  std::uint64_t featuredLoads = 0;
};

}  // namespace Corvanta
