/*
 * Launch, suspension and type queries meet here in one application object. The constructor
 * subscribes to suspension; OnLaunched then reuses or builds the window's root frame and navigates
 * it when it is empty. Both GetXamlType overloads go through Provider(), which makes the shared
 * type table at most once.
 */
#include "App.h"

#include "catalogue/MainPage.h"
#include "platform/foundation/PropertyValue.h"
#include "platform/xaml/Window.h"

namespace Corvanta {

using namespace winrt;
using namespace winrt::Windows::ApplicationModel;
using namespace winrt::Windows::ApplicationModel::Activation;
using namespace winrt::Windows::Foundation;
using namespace winrt::Windows::UI::Xaml;
using namespace winrt::Windows::UI::Xaml::Controls;
using namespace winrt::Windows::UI::Xaml::Navigation;

App::App() {
  InitializeComponent();
  Suspending({this, &App::OnSuspending});
}

void App::InitializeComponent() {
  if (!_contentLoaded) _contentLoaded = true;
}

void App::OnLaunched(LaunchActivatedEventArgs const& e) {
  Frame rootFrame = Window::Current().Content().try_as<Frame>();
  if (!rootFrame) {
    rootFrame = Frame();
    // Attached before the first Navigate, so that a failure there reaches the handler too; the
    // weak reference keeps the frame from owning the application.
    rootFrame.NavigationFailed({get_weak(), &App::OnNavigationFailed});
    Window::Current().Content(rootFrame);
  }

  // A prelaunch leaves an empty frame in an inactive window. The next launch finds that frame,
  // sees no content and navigates then.
  if (e.PrelaunchActivated()) return;

  if (!rootFrame.Content()) rootFrame.Navigate(xaml_typename<MainPage>(), box_value(e.Arguments()));
  Window::Current().Activate();
}

void App::OnSuspending(IInspectable const&, SuspendingEventArgs const& e) {
  auto deferral = e.SuspendingOperation().GetDeferral();
  deferral.Complete();
}

void App::OnNavigationFailed(IInspectable const&, NavigationFailedEventArgs const& e) {
  throw hresult_error(E_FAIL, "Failed to load Page " + e.SourcePageType().Name);
}

XamlTypeInfoProvider& App::Provider() {
  // The provider must be owned by a shared_ptr, because it hands weak_from_this() to the entries
  // it makes.
  std::call_once(_providerCreated, [this] { _provider = std::make_shared<XamlTypeInfoProvider>(); });
  return *_provider;
}

Markup::IXamlType App::GetXamlType(Interop::TypeName const& type) { return Provider().GetXamlTypeByType(type); }

Markup::IXamlType App::GetXamlType(hstring const& fullName) { return Provider().GetXamlTypeByName(fullName); }

std::vector<Markup::XmlnsDefinition> App::GetXmlnsDefinitions() { return {}; }

}  // namespace Corvanta
