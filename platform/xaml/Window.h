#pragma once
// Window: the application's one window. Window::Current() works on the UI thread only
// (RPC_E_WRONG_THREAD elsewhere). Its content is the root element; Activate shows it.

#include <memory>

#include "DependencyObject.h"

namespace winrt::impl {

class Window final : public Object {
 public:
  explicit Window(std::shared_ptr<Dispatcher> dispatcher);

  std::shared_ptr<UIElement> Content() const;
  void Content(std::shared_ptr<UIElement> value);
  void Activate();
  int ActivationCount() const;
  std::shared_ptr<Dispatcher> const& OwningDispatcher() const noexcept { return m_dispatcher; }

  // The window of the calling UI thread, or null. The application model sets it.
  static std::shared_ptr<Window> ForCurrentThread() noexcept;
  static void SetForCurrentThread(std::shared_ptr<Window> window) noexcept;

 private:
  std::shared_ptr<Dispatcher> m_dispatcher;
  std::shared_ptr<UIElement> m_content;
  int m_activations = 0;
};

}  // namespace winrt::impl

namespace winrt::Windows::UI::Xaml {

class Window : public Foundation::IInspectable {
 public:
  using implementation_type = impl::Window;
  using IInspectable::IInspectable;

  // REQUIRES: the UI thread.
  static Window Current();

  UIElement Content() const;
  void Content(UIElement const& value) const;
  void Activate() const;
};

}  // namespace winrt::Windows::UI::Xaml
