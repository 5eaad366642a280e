/*
 * Accepts requests to install a package and hands each to an Installation on a thread of its own.
 * Bad arguments are thrown to the caller before an operation exists; from then on a failure is
 * reported through the operation. The constructor also clears the store of leftovers, under the
 * store's lock.
 */
#include "PackageManager.h"

#include "../foundation/Strings.h"
#include "DeploymentRuntime.h"
#include "DeploymentTestSettings.h"
#include "Installation.h"
#include "PackageStore.h"

namespace winrt::impl {

using Windows::Management::Deployment::DeploymentOptions;

PackageManager::PackageManager() {
  PackageStore const store(DeploymentTestSettings::PackageStore());
  if (!FirstStartInRun(store.Root())) return;
  // Leftovers of a process that ended mid-installation. A store that another installation
  // holds is cleaned by that one.
  try {
    // The lock lives until the end of the if statement, so it covers the whole removal. Without it
    // nothing is removed.
    if (auto const lock = store.TryAcquire()) store.RemoveLeftovers(*lock);
  } catch (hresult_error const&) {
    // What could not be removed now is tried again before the next installation.
  }
}

DeploymentOperation PackageManager::AddPackageAsync(
    Windows::Foundation::Uri const& packageUri,
    Windows::Foundation::Collections::IIterable<Windows::Foundation::Uri> const& dependencyPackageUris,
    DeploymentOptions options) const {
  // Comes first because the later messages and checks all use the address.
  if (!packageUri) throw hresult_error(E_POINTER, "AddPackageAsync needs the address of a package; it was given null");
  // Compares whole values, so a combination of flags is refused too.
  if (options != DeploymentOptions::None && options != DeploymentOptions::ForceApplicationShutdown) {
    throw hresult_error(E_INVALIDARG, "AddPackageAsync does not take the deployment options " +
                                          to_hstring(static_cast<std::uint32_t>(options)) +
                                          ": only None and ForceApplicationShutdown are supported");
  }
  auto const scheme = packageUri.SchemeName();
  if (scheme != "https") {
    throw hresult_error(E_INVALIDARG, "the package at " + packageUri.AbsoluteUri() +
                                          " cannot be installed: its scheme is \"" + scheme +
                                          "\", and packages are only downloaded over https");
  }
  if (dependencyPackageUris && dependencyPackageUris.begin() != dependencyPackageUris.end()) {
    throw hresult_error(E_NOTIMPL, "the package at " + packageUri.AbsoluteUri() +
                                       " was given dependency packages, and this system installs packages without "
                                       "dependencies only");
  }

  // Two ends of one operation: the caller gets operation, and the installation finishes it through
  // state.
  auto [operation, state] = MakeAsync<DeploymentOperation>();
  auto const installation =
      std::make_shared<Installation>(packageUri, DeploymentTestSettings::TakeForInstallation(), state);
  // The installation holds state, and state holds the cancel routine. A strong pointer in the
  // routine would close a cycle; with a weak one, a Cancel after the installation is gone does
  // nothing.
  std::weak_ptr<Installation> const weak = installation;
  state->SetCancelRoutine([weak] {
    if (auto const strong = weak.lock()) strong->Cancel();
  });
  try {
    StartInstallation(installation);
  } catch (...) {
    // The installation did not start, so the operation must be finished here or its caller would
    // wait forever. The caller still gets the operation back, already failed, rather than an
    // exception.
    state->FailWithResult(
        E_OUTOFMEMORY,
        "The package at " + packageUri.AbsoluteUri() + " could not be installed: no thread could be started.",
        Windows::Management::Deployment::DeploymentResult(
            "The package at " + packageUri.AbsoluteUri() + " could not be installed: no thread could be started.",
            E_OUTOFMEMORY, false));
  }
  return operation;
}

}  // namespace winrt::impl

namespace winrt::Windows::Management::Deployment {

// Makes the implementation object, so the cleanup in its constructor runs here.
PackageManager::PackageManager() : IInspectable(make_self<impl::PackageManager>()) {}

}  // namespace winrt::Windows::Management::Deployment
