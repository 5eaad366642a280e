#pragma once
// CoreDispatcher: the UI thread's dispatcher as a handle, usable from any thread (an
// element's Dispatcher()). resume_foreground(dispatcher) moves a flow onto the UI thread;
// when the dispatcher takes no more work (the application is ending), the flow does not
// hang: the wait fails with RPC_E_DISCONNECTED instead.

#include <coroutine>
#include <memory>

#include "../foundation/AsyncInfo.h"
#include "../foundation/IInspectable.h"
#include "Dispatcher.h"

namespace winrt::Windows::UI::Core {

enum class CoreDispatcherPriority { Idle = -2, Low = -1, Normal = 0, High = 1 };
using DispatchedHandler = delegate<>;

class CoreDispatcher {
 public:
  CoreDispatcher() noexcept = default;
  CoreDispatcher(std::nullptr_t) noexcept {}
  explicit CoreDispatcher(std::shared_ptr<impl::Dispatcher> dispatcher) noexcept
      : m_dispatcher(std::move(dispatcher)) {}

  explicit operator bool() const noexcept { return m_dispatcher != nullptr; }
  bool HasThreadAccess() const;
  // Runs the handler on the UI thread; the action ends when it has run (Canceled when the
  // dispatcher takes no more work).
  Foundation::IAsyncAction RunAsync(CoreDispatcherPriority priority, DispatchedHandler const& handler) const;

  std::shared_ptr<impl::Dispatcher> const& get() const noexcept { return m_dispatcher; }

 private:
  std::shared_ptr<impl::Dispatcher> m_dispatcher;
};

}  // namespace winrt::Windows::UI::Core

namespace winrt {

namespace impl {
struct ForegroundAwaiter {
  std::shared_ptr<Dispatcher> dispatcher;
  bool posted = false;

  bool await_ready() const noexcept { return false; }
  // False (go on at once, and fail in await_resume) when the dispatcher refuses the work.
  bool await_suspend(std::coroutine_handle<> handle);
  void await_resume() const;
};
}  // namespace impl

[[nodiscard]] impl::ForegroundAwaiter resume_foreground(Windows::UI::Core::CoreDispatcher const& dispatcher) noexcept;

}  // namespace winrt
