#pragma once
// One installation request: the record being installed and the package manager's
// operation for it. DownloadApp makes it; the operation's completion handler holds it
// until the outcome has been reported. Only read once the operation is set.

#include <memory>

#include "CorvaApp.h"
#include "platform/deployment/PackageManager.h"
#include "platform/threading/CoreDispatcher.h"

namespace Corvanta {

struct InstallationRequest {
  std::shared_ptr<CorvaApp> app;
  winrt::Windows::Foundation::IAsyncOperationWithProgress<winrt::Windows::Management::Deployment::DeploymentResult,
                                                          winrt::Windows::Management::Deployment::DeploymentProgress>
      deploymentOperation{nullptr};
  // Where the report dialog is shown: dialogs work on the UI thread only.
  winrt::Windows::UI::Core::CoreDispatcher uiDispatcher{nullptr};
};

}  // namespace Corvanta
