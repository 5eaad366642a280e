/*
 * Turns a page type into a frame's content. Navigate takes a copy of the process-wide resolver,
 * activates the type's entry and checks that the result is a page. Only then does it touch the
 * frame, so a failed navigation leaves the old content and parameter in place.
 */
#include "Frame.h"

#include <exception>
#include <mutex>
#include <utility>

#include "../foundation/HresultError.h"
#include "../foundation/UnhandledError.h"
#include "Page.h"

namespace winrt::impl {

namespace {

std::mutex g_resolverMutex;
NavigationTypeResolver g_resolver;

// Returns a copy so that the resolver runs with the mutex released; it may itself call
// SetNavigationTypeResolver without deadlock.
NavigationTypeResolver CurrentResolver() {
  std::lock_guard lock(g_resolverMutex);
  return g_resolver;
}

// Makes the page of `type`, or throws why it cannot be made.
Windows::Foundation::IInspectable MakePage(Windows::UI::Xaml::Interop::TypeName const& type) {
  Windows::UI::Xaml::Markup::IXamlType entry;
  if (auto const resolver = CurrentResolver()) entry = resolver(type);
  if (!entry) throw hresult_error(E_INVALIDARG, "no type information for " + type.Name);
  auto instance = entry.ActivateInstance();
  if (!instance) throw hresult_error(E_POINTER, "making a " + type.Name + " gave no object");
  if (!get_self<Page>(instance)) throw hresult_error(E_NOINTERFACE, type.Name + " is not a page");
  return instance;
}

}  // namespace

void SetNavigationTypeResolver(NavigationTypeResolver resolver) {
  // Declared before the lock, so it is destroyed after the unlock: whatever the old resolver
  // captured is freed outside the mutex.
  NavigationTypeResolver previous;
  std::lock_guard lock(g_resolverMutex);
  previous = std::exchange(g_resolver, std::move(resolver));
}

bool Frame::Navigate(Windows::UI::Xaml::Interop::TypeName const& sourcePageType,
                     Windows::Foundation::IInspectable const& parameter) {
  CheckAccess();
  Windows::Foundation::IInspectable page;
  // Carries the error out of the try block, so that what a handler raises further down leaves
  // Navigate and is not caught here as a failure to make the page.
  std::exception_ptr failure;
  try {
    page = MakePage(sourcePageType);
  } catch (...) {
    failure = std::current_exception();
  }

  if (!failure) {
    Content(std::move(page));
    m_lastParameter = parameter;
    return true;
  }

  if (m_navigationFailed.size() == 0) {
    // Nobody listens for the failure: the person still learns why nothing was shown.
    ReportUnhandledError(failure);
    return false;
  }
  // Handlers receive the page type and the error code, but not the message text.
  Windows::UI::Xaml::Navigation::NavigationFailedEventArgs const args(sourcePageType, DescribeException(failure).code);
  m_navigationFailed(Windows::Foundation::IInspectable(get_strong_object()), args);
  return false;
}

event_token Frame::NavigationFailed(Windows::UI::Xaml::Navigation::NavigationFailedEventHandler handler) {
  CheckAccess();
  return m_navigationFailed.add(std::move(handler));
}

void Frame::NavigationFailed(event_token token) {
  CheckAccess();
  m_navigationFailed.remove(token);
}

std::size_t Frame::NavigationFailedHandlerCount() const {
  CheckAccess();
  return m_navigationFailed.size();
}

Windows::Foundation::IInspectable Frame::LastNavigationParameter() const {
  CheckAccess();
  return m_lastParameter;
}

}  // namespace winrt::impl

namespace winrt::Windows::UI::Xaml::Controls {

Frame::Frame() : ContentControl(make_self<impl::Frame>()) {}

}  // namespace winrt::Windows::UI::Xaml::Controls
