// Installation: DownloadApp hands a record's package to the package manager, and the
// operation's completion reports the outcome in a toast and a dialog.

#include "MainPage.h"
#include "InstallationRequest.h"
#include "platform/foundation/HresultError.h"

namespace Corvanta {

using namespace winrt;
using namespace winrt::Windows::Foundation;
using namespace winrt::Windows::Management::Deployment;

void MainPage::DownloadApp(std::shared_ptr<CorvaApp> app) {
  auto request = std::make_shared<InstallationRequest>();
  request->app = std::move(app);
  request->uiDispatcher = Dispatcher();

  // Before anything that can fail, so the user sees it also when a later step fails.
  ShowToast("Started downloading " + request->app->name.value_or(hstring()));

  Uri const packageUri(PackageLocation(request->app->downloadurl));
  PackageManager packageManager;
  request->deploymentOperation = packageManager.AddPackageAsync(packageUri, nullptr, DeploymentOptions::None);
  // The operation is in the request before the handler can run, however soon that is.
  request->deploymentOperation.Completed(
      [request](IAsyncOperationWithProgress<DeploymentResult, DeploymentProgress> const&, AsyncStatus status) {
        ReportInstallationOutcome(request, status);
      });
}

fire_and_forget MainPage::ReportInstallationOutcome(std::shared_ptr<InstallationRequest> request, AsyncStatus status) {
  hstring const name = request->app->name.value_or(hstring());
  hstring dialogText;
  hstring dialogTitle = "Error";

  if (status == AsyncStatus::Error) {
    ShowToast(name + "'s installation failed!");
    DeploymentResult const result = request->deploymentOperation.GetResults();
    hresult const error = request->deploymentOperation.ErrorCode();
    // The error's text form is its code; no error prints as nothing, the blank stays.
    hstring const errorText = FAILED(error) ? FormatHresult(error) : hstring();
    hstring const resultText = result ? result.ErrorText() : hstring("(the package manager gave no details)");
    dialogText = errorText + " " + resultText;
  } else if (status == AsyncStatus::Canceled) {
    ShowToast(name + "'s installation canceled!");
    dialogText = "Installation cancelled!";
  } else if (status == AsyncStatus::Completed) {
    hstring const installed = "Installed " + name + " by " + request->app->author.value_or(hstring()) + "!";
    ShowToast(installed);
    dialogText = installed;
    dialogTitle = "Corvanta";
  } else {
    ShowToast(name + "'s installation error!");
    dialogText = "Installation error!";
  }

  // The package manager called from a thread of its own; dialogs are shown on the UI thread.
  // An installation that the application's end cancels finds that thread gone: there is
  // nobody left to show the report to, and that is no error.
  try {
    co_await resume_foreground(request->uiDispatcher);
  } catch (hresult_error const& error) {
    if (error.code() != RPC_E_DISCONNECTED) throw;
    co_return;
  }
  co_await ShowReportDialog(dialogText, dialogTitle);
}

}  // namespace Corvanta
