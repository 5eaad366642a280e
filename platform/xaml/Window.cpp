/*
 * Keeps a window in a thread-local slot and hands it out through a handle class.
 * SetForCurrentThread has to fill the slot on a thread before Window::Current() can succeed there.
 * The handle then forwards to the implementation, whose content and activation members check the
 * calling thread against the window's dispatcher first.
 */
#include "Window.h"

#include <utility>

#include "../foundation/HresultError.h"

namespace winrt::impl {

namespace {
thread_local std::shared_ptr<Window> t_window;
}

Window::Window(std::shared_ptr<Dispatcher> dispatcher) : m_dispatcher(std::move(dispatcher)) {
  // The later thread checks work with this pointer, so a null one is refused here.
  if (!m_dispatcher) throw hresult_error(E_POINTER, "a window needs the dispatcher of its UI thread");
}

std::shared_ptr<UIElement> Window::Content() const {
  CheckThreadAccess(m_dispatcher.get(), "Window");
  return m_content;
}

void Window::Content(std::shared_ptr<UIElement> value) {
  CheckThreadAccess(m_dispatcher.get(), "Window");
  m_content = std::move(value);
}

void Window::Activate() {
  CheckThreadAccess(m_dispatcher.get(), "Window");
  ++m_activations;
}

int Window::ActivationCount() const {
  CheckThreadAccess(m_dispatcher.get(), "Window");
  return m_activations;
}

std::shared_ptr<Window> Window::ForCurrentThread() noexcept { return t_window; }

void Window::SetForCurrentThread(std::shared_ptr<Window> window) noexcept {
  // The old window goes after the slot changed: its elements may ask for the current one.
  auto previous = std::exchange(t_window, std::move(window));
  previous.reset();
}

}  // namespace winrt::impl

namespace winrt::Windows::UI::Xaml {

Window Window::Current() {
  auto window = impl::Window::ForCurrentThread();
  if (!window) {
    throw hresult_error(RPC_E_WRONG_THREAD,
                        "Window::Current() works on the UI thread only; this thread has no window "
                        "(RPC_E_WRONG_THREAD)");
  }
  // A filled slot is not enough: SetForCurrentThread stores a window without comparing its
  // dispatcher with the thread.
  impl::CheckThreadAccess(window->OwningDispatcher().get(), "Window");
  return Window(std::move(window));
}

UIElement Window::Content() const { return UIElement(self<impl::Window>().Content()); }

void Window::Content(UIElement const& value) const {
  auto& window = self<impl::Window>();
  auto element = std::dynamic_pointer_cast<impl::UIElement>(value.get_abi());
  // The cast yields null for an empty handle and for a non-element alike; only the second is an
  // error, the first clears the content.
  if (value && !element) throw hresult_error(E_NOINTERFACE, "only a UI element can be a window's content");
  window.Content(std::move(element));
}

void Window::Activate() const { self<impl::Window>().Activate(); }

}  // namespace winrt::Windows::UI::Xaml
