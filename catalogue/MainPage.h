#pragma once
// MainPage: the catalogue page, the application's only page. Its markup
// (ms-appx:///MainPage.xaml) gives it the version label, the featured list and the
// buttons; Connect keeps the label and the list and subscribes the page's handlers.

#include <cstdint>
#include <optional>
#include <string_view>

#include "CorvaApp.h"
#include "platform/foundation/Coroutine.h"
#include "platform/popups/MessageDialog.h"
#include "platform/xaml/ComponentConnector.h"
#include "platform/xaml/ListView.h"
#include "platform/xaml/Page.h"
#include "platform/xaml/TextBlock.h"
#include "platform/xaml/TypeName.h"

namespace Corvanta {

struct InstallationRequest;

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
  // Shows the clicked entry's details and, after "Install", installs it.
  winrt::fire_and_forget ListViewFeatured_ItemClick(winrt::Windows::Foundation::IInspectable const& sender,
                                                    winrt::Windows::UI::Xaml::Controls::ItemClickEventArgs const& e);
  // Fetches the record of the button's catalogue id afresh, asks, and after "Yes" installs it.
  winrt::fire_and_forget InstallButton_Click(winrt::Windows::Foundation::IInspectable const& sender,
                                             winrt::Windows::UI::Xaml::RoutedEventArgs const& e);

  // Hands the record's package to the package manager and returns; the outcome is reported
  // when the installation ends. Touches no element: it runs on a thread-pool thread.
  void DownloadApp(std::shared_ptr<CorvaApp> app);
  // The outcome flow: a toast on the package manager's thread, then the report dialog on
  // the UI thread.
  static winrt::fire_and_forget ReportInstallationOutcome(std::shared_ptr<InstallationRequest> request,
                                                          winrt::Windows::Foundation::AsyncStatus status);

  // A dialog with two commands: the first is the default, the second the cancel command.
  // The flow waits for `choice` and compares it with `firstCommand` by identity.
  struct ConfirmationDialog {
    winrt::Windows::Foundation::IAsyncOperation<winrt::Windows::UI::Popups::IUICommand> choice;
    winrt::Windows::UI::Popups::IUICommand firstCommand;
  };
  static ConfirmationDialog ShowConfirmationDialog(
      winrt::hstring const& content, winrt::hstring const& title, winrt::hstring const& firstLabel,
      winrt::Windows::UI::Popups::UICommandInvokedHandler const& firstInvoked, winrt::hstring const& secondLabel,
      winrt::Windows::UI::Popups::UICommandInvokedHandler const& secondInvoked,
      std::optional<winrt::Windows::UI::Popups::MessageDialogOptions> options);
  // A dialog with a text and a title and no commands of its own.
  static winrt::Windows::Foundation::IAsyncOperation<winrt::Windows::UI::Popups::IUICommand> ShowReportDialog(
      winrt::hstring const& content, winrt::hstring const& title);
  // A toast with one line of text, shown at once. Any thread.
  static void ShowToast(winrt::hstring const& line);

  static winrt::Windows::UI::Popups::UICommandInvokedHandler const& InstallCommandInvoked();
  static winrt::Windows::UI::Popups::UICommandInvokedHandler const& CloseCommandInvoked();
  static winrt::Windows::UI::Popups::UICommandInvokedHandler const& YesCommandInvoked();
  static winrt::Windows::UI::Popups::UICommandInvokedHandler const& NoCommandInvoked();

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
