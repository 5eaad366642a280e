// How the page speaks to the user: the confirmation dialog, the report dialog and the
// one-line toast.

#include "MainPage.h"
#include "platform/notifications/ToastContentBuilder.h"
#include "platform/popups/MessageDialog.h"

namespace Corvanta {

using namespace winrt;
using namespace winrt::Windows::Foundation;
using namespace winrt::Windows::UI::Notifications;
using namespace winrt::Windows::UI::Popups;

MainPage::ConfirmationDialog MainPage::ShowConfirmationDialog(hstring const& content, hstring const& title,
                                                              hstring const& firstLabel,
                                                              UICommandInvokedHandler const& firstInvoked,
                                                              hstring const& secondLabel,
                                                              UICommandInvokedHandler const& secondInvoked,
                                                              std::optional<MessageDialogOptions> options) {
  UICommand firstCommand(firstLabel, firstInvoked);
  UICommand secondCommand(secondLabel, secondInvoked);
  MessageDialog dialog(content, title);
  if (options) dialog.Options(*options);
  dialog.Commands().Append(firstCommand);
  dialog.DefaultCommandIndex(0);
  dialog.CancelCommandIndex(0);
  dialog.Commands().Append(secondCommand);
  dialog.CancelCommandIndex(dialog.Commands().Size() - 1);
  return {dialog.ShowAsync(), firstCommand};
}

IAsyncOperation<IUICommand> MainPage::ShowReportDialog(hstring const& content, hstring const& title) {
  MessageDialog dialog(content, title);
  return dialog.ShowAsync();
}

void MainPage::ShowToast(hstring const& line) {
  ToastContentBuilder builder;
  builder.AddText(line);
  builder.Show();
}

// The commands' callbacks act on nothing: the flow decides after its wait. Each is one
// object for the life of the process, made when its first command is.
UICommandInvokedHandler const& MainPage::InstallCommandInvoked() {
  static UICommandInvokedHandler const handler{[](IUICommand const&) {}};
  return handler;
}

UICommandInvokedHandler const& MainPage::CloseCommandInvoked() {
  static UICommandInvokedHandler const handler{[](IUICommand const&) {}};
  return handler;
}

UICommandInvokedHandler const& MainPage::YesCommandInvoked() {
  static UICommandInvokedHandler const handler{[](IUICommand const&) {}};
  return handler;
}

UICommandInvokedHandler const& MainPage::NoCommandInvoked() {
  static UICommandInvokedHandler const handler{[](IUICommand const&) {}};
  return handler;
}

}  // namespace Corvanta
