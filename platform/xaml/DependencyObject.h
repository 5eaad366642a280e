#pragma once
// DependencyObject and UIElement: the roots of the element tree. An element belongs to
// the UI thread it was made on; made or touched on another thread it fails with
// RPC_E_WRONG_THREAD, as on the real platform.

#include <memory>
#include <vector>

#include "../foundation/IInspectable.h"
#include "../threading/CoreDispatcher.h"
#include "../threading/Dispatcher.h"

namespace winrt::impl {

class DependencyObject : public Object {
 public:
  // REQUIRES: the UI thread (a thread with a dispatcher); RPC_E_WRONG_THREAD otherwise.
  DependencyObject();
  // Throws RPC_E_WRONG_THREAD unless called on the element's thread.
  void CheckAccess() const;
  std::shared_ptr<impl::Dispatcher> const& OwningDispatcher() const noexcept { return m_dispatcher; }
  // The element's dispatcher, usable from any thread (to come back to the UI thread).
  Windows::UI::Core::CoreDispatcher Dispatcher() const noexcept {
    return Windows::UI::Core::CoreDispatcher(m_dispatcher);
  }

 private:
  std::shared_ptr<impl::Dispatcher> m_dispatcher;
};

class UIElement;

class UIElement : public DependencyObject {
 public:
  // The elements drawn inside this one, in order (the renderer and the input layer walk
  // these). A list gives only the presentations it has created.
  virtual void AppendVisualChildren(std::vector<std::shared_ptr<UIElement>>& children) const;
};

}  // namespace winrt::impl

namespace winrt::Windows::UI::Xaml {

class DependencyObject : public Foundation::IInspectable {
 public:
  using implementation_type = impl::DependencyObject;
  using IInspectable::IInspectable;
  Core::CoreDispatcher Dispatcher() const { return self<impl::DependencyObject>().Dispatcher(); }
};

class UIElement : public DependencyObject {
 public:
  using implementation_type = impl::UIElement;
  using DependencyObject::DependencyObject;
};

}  // namespace winrt::Windows::UI::Xaml
