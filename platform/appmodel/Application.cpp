/*
 * Ties an application's object to the current AppRun. FinalConstruct hands the new object to the
 * run, which holds it until shutdown; Current looks it up there, and AppRun raises Suspending on
 * it before the run ends. LoadComponent turns a package URI into a path under the run's package
 * folder and gives it to MarkupLoader.
 */
#include "Application.h"

#include "../xaml/MarkupLoader.h"
#include "AppRun.h"

namespace winrt::impl {

void Application::OnLaunched(Windows::ApplicationModel::Activation::LaunchActivatedEventArgs const&) {}

event_token Application::Suspending(Windows::ApplicationModel::SuspendingEventHandler handler) {
  return m_suspending.add(std::move(handler));
}

void Application::Suspending(event_token token) { m_suspending.remove(token); }

// The run keeps a shared pointer, so the object must already have a shared owner here.
// AdoptApplication throws when the run has an application.
void Application::FinalConstruct() {
  auto run = AppRun::Current();
  if (!run) throw hresult_error(E_ILLEGAL_METHOD_CALL, "an application object can only be made by Application::Start");
  run->AdoptApplication(std::static_pointer_cast<Application>(get_strong_object()));
}

void Application::RaiseSuspending(Windows::ApplicationModel::SuspendingEventArgs const& args) {
  m_suspending(Windows::Foundation::IInspectable(get_strong_object()), args);
}

}  // namespace winrt::impl

namespace winrt::Windows::UI::Xaml {

void Application::Start(ApplicationInitializationCallback const& callback) { impl::AppRun::Start(callback); }

Application Application::Current() {
  auto run = impl::AppRun::Current();
  auto app = run ? run->application() : nullptr;
  // A run alone is not enough: it has no application before the initialisation callback makes one,
  // nor after shutdown lets it go.
  if (!app)
    throw hresult_error(E_ILLEGAL_METHOD_CALL, "there is no application object: the application is not running");
  return Application(app);
}

void Application::LoadComponent(Foundation::IInspectable const& component, Foundation::Uri const& resourceLocator,
                                ComponentResourceLocation) {
  auto run = impl::AppRun::Current();
  if (!run) throw hresult_error(E_ILLEGAL_METHOD_CALL, "markup can only be loaded while the application runs");
  if (resourceLocator.SchemeName() != "ms-appx" || !resourceLocator.Host().empty()) {
    throw hresult_error(
        E_INVALIDARG, "\"" + resourceLocator.AbsoluteUri() + "\" does not name a file of the package (ms-appx:///...)");
  }
  // relative_path drops the leading slash, because joining an absolute path would replace the
  // package folder. Normalising turns /Views/../Main.xaml into Main.xaml, while /../x keeps its
  // leading .. and is refused below, as is a bare slash.
  auto relative = std::filesystem::path(resourceLocator.Path()).relative_path().lexically_normal();
  if (relative.empty() || *relative.begin() == "..") {
    throw hresult_error(E_INVALIDARG, "\"" + resourceLocator.AbsoluteUri() + "\" lies outside the package");
  }
  impl::MarkupLoader::LoadComponent(component, run->host().PackageFolder() / relative);
}

void Application::LoadComponent(impl::Object& component, Foundation::Uri const& resourceLocator,
                                ComponentResourceLocation location) {
  auto strong = component.get_strong_object();
  if (!strong) throw hresult_error(E_POINTER, "the component to load markup into is not a shared runtime object");
  LoadComponent(Foundation::IInspectable(strong), resourceLocator, location);
}

}  // namespace winrt::Windows::UI::Xaml
