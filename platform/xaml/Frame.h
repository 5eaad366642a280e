#pragma once
// Frame: shows one page at a time. Navigate(type, parameter) asks the application's
// type information for the page type, makes the page and makes it the content. A
// failure (an unknown type, a page whose construction fails) raises NavigationFailed
// synchronously, with the source page type; what a NavigationFailed handler raises
// leaves Navigate. Without a handler that raises, Navigate returns false.

#include <functional>

#include "../foundation/Event.h"
#include "Button.h"
#include "TypeName.h"
#include "XamlMetadata.h"

namespace winrt::Windows::UI::Xaml::Navigation {

class NavigationFailedEventArgs {
 public:
  NavigationFailedEventArgs(Interop::TypeName sourcePageType, hresult exception)
      : m_sourcePageType(std::move(sourcePageType)), m_exception(exception) {}
  Interop::TypeName SourcePageType() const { return m_sourcePageType; }
  hresult Exception() const { return m_exception; }
  bool Handled() const { return m_handled; }
  void Handled(bool value) { m_handled = value; }

 private:
  Interop::TypeName m_sourcePageType;
  hresult m_exception;
  bool m_handled = false;
};

using NavigationFailedEventHandler = delegate<Foundation::IInspectable const&, NavigationFailedEventArgs const&>;

}  // namespace winrt::Windows::UI::Xaml::Navigation

namespace winrt::impl {

// How a frame finds a page type's entry: the application model installs a resolver that
// asks the current application's IXamlMetadataProvider. Without one, every type is
// unknown. Safe from any thread; null removes the resolver.
using NavigationTypeResolver =
    std::function<Windows::UI::Xaml::Markup::IXamlType(Windows::UI::Xaml::Interop::TypeName const&)>;
void SetNavigationTypeResolver(NavigationTypeResolver resolver);

class Frame final : public ContentControl {
 public:
  bool Navigate(Windows::UI::Xaml::Interop::TypeName const& sourcePageType,
                Windows::Foundation::IInspectable const& parameter);
  event_token NavigationFailed(Windows::UI::Xaml::Navigation::NavigationFailedEventHandler handler);
  void NavigationFailed(event_token token);
  std::size_t NavigationFailedHandlerCount() const;
  // The parameter handed to the last successful navigation.
  Windows::Foundation::IInspectable LastNavigationParameter() const;

 private:
  event<Windows::UI::Xaml::Navigation::NavigationFailedEventHandler> m_navigationFailed;
  Windows::Foundation::IInspectable m_lastParameter;
};

}  // namespace winrt::impl

namespace winrt::Windows::UI::Xaml::Controls {

class Frame : public ContentControl {
 public:
  using implementation_type = impl::Frame;
  using ContentControl::ContentControl;
  Frame();

  bool Navigate(Interop::TypeName const& sourcePageType, Foundation::IInspectable const& parameter = nullptr) const {
    return self<impl::Frame>().Navigate(sourcePageType, parameter);
  }
  event_token NavigationFailed(Navigation::NavigationFailedEventHandler const& handler) const {
    return self<impl::Frame>().NavigationFailed(handler);
  }
  void NavigationFailed(event_token token) const { self<impl::Frame>().NavigationFailed(token); }
};

}  // namespace winrt::Windows::UI::Xaml::Controls
