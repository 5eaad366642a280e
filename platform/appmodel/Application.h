#pragma once
// Application: the application object. An application's own class D derives from
// ApplicationT<D> and overrides OnLaunched; the platform calls it on the UI thread.
//
// Application::Start(callback) runs the application: it reads the package, starts the
// UI thread, calls the callback there to have the application object made, launches it,
// runs the event loop until the application is to end, suspends it, and returns once
// every thread of the run has been joined. The entry thread blocks in Start meanwhile.

#include <memory>

#include "../foundation/Event.h"
#include "../foundation/IInspectable.h"
#include "../foundation/Uri.h"
#include "Activation.h"
#include "Suspension.h"

namespace winrt::impl {

class Application : public Object {
 public:
  virtual void OnLaunched(Windows::ApplicationModel::Activation::LaunchActivatedEventArgs const& args);

  event_token Suspending(Windows::ApplicationModel::SuspendingEventHandler handler);
  void Suspending(event_token token);

  // Registers the object as the running application (once it is fully made).
  void FinalConstruct();

  // Raises Suspending. REQUIRES: the UI thread.
  void RaiseSuspending(Windows::ApplicationModel::SuspendingEventArgs const& args);

 private:
  event<Windows::ApplicationModel::SuspendingEventHandler> m_suspending;
};

}  // namespace winrt::impl

namespace winrt::Windows::UI::Xaml {

class ApplicationInitializationCallbackParams {};
using ApplicationInitializationCallback = delegate<ApplicationInitializationCallbackParams const&>;

enum class ComponentResourceLocation { Application = 0, Nested = 1 };

class Application : public Foundation::IInspectable {
 public:
  using implementation_type = impl::Application;
  using IInspectable::IInspectable;

  static void Start(ApplicationInitializationCallback const& callback);
  // The running application object. REQUIRES: a run.
  static Application Current();
  // Loads the markup at `resourceLocator` (an ms-appx:/// URI naming a file of the
  // package) as the content of `component`. REQUIRES: the UI thread.
  static void LoadComponent(Foundation::IInspectable const& component, Foundation::Uri const& resourceLocator,
                            ComponentResourceLocation location = ComponentResourceLocation::Application);
  static void LoadComponent(impl::Object& component, Foundation::Uri const& resourceLocator,
                            ComponentResourceLocation location = ComponentResourceLocation::Application);

  event_token Suspending(ApplicationModel::SuspendingEventHandler const& handler) const {
    return self<impl::Application>().Suspending(handler);
  }
  void Suspending(event_token token) const { self<impl::Application>().Suspending(token); }
};

// The base of an application's own class D.
template <class D>
class ApplicationT : public impl::Application {
 public:
  std::weak_ptr<D> get_weak() const noexcept { return std::static_pointer_cast<D>(get_strong_object()); }
  std::shared_ptr<D> get_strong() const noexcept { return std::static_pointer_cast<D>(get_strong_object()); }
};

}  // namespace winrt::Windows::UI::Xaml
