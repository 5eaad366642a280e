#pragma once
// PackageManager: installs packages from https addresses into the package store (see
// PackageStore.h for its layout, PackageFormat.h for what a package holds).
//
// AddPackageAsync refuses at once, by throwing: a null address (E_POINTER), an address
// that is not https (E_INVALIDARG, naming its scheme), dependency packages
// (E_NOTIMPL: the stand-in installs packages without dependencies; a null or empty list is
// fine), and options other than None or ForceApplicationShutdown (E_INVALIDARG).
// Otherwise it returns at once an operation that runs on a thread of its own (see
// Installation.h) and ends as Completed, Error (whose GetResults still gives the
// DeploymentResult, with its ErrorText) or Canceled (by Cancel, or by the end of the run:
// ShutdownDeployments in DeploymentRuntime.h).
//
// The first package manager made in a run removes what interrupted installations left in
// the store (a listing of the store when nothing was left); so does every installation
// before it changes the store.
//
// Installations run side by side until they change the store; then the store's lock (which
// other processes honour too) takes them one at a time, as the real platform queues the
// deployments of a package, and each is judged against what the one before it left. The
// same package twice at once succeeds twice (the second changes nothing); a lower version
// that comes second fails with ERROR_INSTALL_PACKAGE_DOWNGRADE, and other contents under
// the version just installed with ERROR_PACKAGE_ALREADY_EXISTS. A canceled installation
// stops waiting for the lock at once.

#include "../foundation/AsyncInfo.h"
#include "../foundation/Collections.h"
#include "../foundation/Uri.h"
#include "DeploymentOptions.h"
#include "DeploymentProgress.h"
#include "DeploymentResult.h"

namespace winrt::impl {

class PackageManager final : public Object {
 public:
  PackageManager();

  Windows::Foundation::IAsyncOperationWithProgress<Windows::Management::Deployment::DeploymentResult,
                                                   Windows::Management::Deployment::DeploymentProgress>
  AddPackageAsync(Windows::Foundation::Uri const& packageUri,
                  Windows::Foundation::Collections::IIterable<Windows::Foundation::Uri> const& dependencyPackageUris,
                  Windows::Management::Deployment::DeploymentOptions options) const;
};

}  // namespace winrt::impl

namespace winrt::Windows::Management::Deployment {

class PackageManager : public Foundation::IInspectable {
 public:
  using implementation_type = impl::PackageManager;
  using IInspectable::IInspectable;
  PackageManager();

  Foundation::IAsyncOperationWithProgress<DeploymentResult, DeploymentProgress> AddPackageAsync(
      Foundation::Uri const& packageUri,
      Foundation::Collections::IIterable<Foundation::Uri> const& dependencyPackageUris,
      DeploymentOptions options) const {
    return self<impl::PackageManager>().AddPackageAsync(packageUri, dependencyPackageUris, options);
  }
};

}  // namespace winrt::Windows::Management::Deployment
