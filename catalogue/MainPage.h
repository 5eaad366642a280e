#pragma once
// MainPage: the catalogue page, the application's only page. Its markup
// (ms-appx:///MainPage.xaml) gives it the version label, the featured list and the
// buttons; Connect keeps the label and the list and subscribes the page's handlers.

#include <cstdint>
#include <string_view>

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

  void DownloadFeatured();

 private:
  void Button_Click(winrt::Windows::Foundation::IInspectable const& sender,
                    winrt::Windows::UI::Xaml::RoutedEventArgs const& e);
  void ListViewFeatured_ItemClick(winrt::Windows::Foundation::IInspectable const& sender,
                                  winrt::Windows::UI::Xaml::Controls::ItemClickEventArgs const& e);
  void InstallButton_Click(winrt::Windows::Foundation::IInspectable const& sender,
                           winrt::Windows::UI::Xaml::RoutedEventArgs const& e);

  winrt::Windows::UI::Xaml::Controls::TextBlock AppVersionLabel{nullptr};
  winrt::Windows::UI::Xaml::Controls::ListView ListViewFeatured{nullptr};
  bool _contentLoaded = false;
};

}  // namespace Corvanta
