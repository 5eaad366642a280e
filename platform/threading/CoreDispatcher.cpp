#include "CoreDispatcher.h"

#include "../foundation/Coroutine.h"
#include "../foundation/UnhandledError.h"
#include "ActionWork.h"

namespace winrt::Windows::UI::Core {

bool CoreDispatcher::HasThreadAccess() const {
  if (!m_dispatcher) throw hresult_error(E_POINTER, "null object used where an object is needed");
  return m_dispatcher->HasThreadAccess();
}

Foundation::IAsyncAction CoreDispatcher::RunAsync(CoreDispatcherPriority, DispatchedHandler const& handler) const {
  if (!m_dispatcher) throw hresult_error(E_POINTER, "null object used where an object is needed");
  if (!handler) throw hresult_error(E_INVALIDARG, "CoreDispatcher::RunAsync needs a handler");
  auto [action, work] = impl::MakeActionWork([handler](Foundation::IAsyncAction const&) { handler(); });
  m_dispatcher->Post(std::move(work));  // refused: the dropped work cancels the action
  return action;
}

}  // namespace winrt::Windows::UI::Core

namespace winrt {

namespace impl {

bool ForegroundAwaiter::await_suspend(std::coroutine_handle<> handle) {
  // Once the work is taken, the flow may go on (and end, destroying this awaiter) on the
  // UI thread before Post returns: nothing of the awaiter is touched after a taken Post.
  auto const target = dispatcher;
  if (!target) return false;
  auto resume = std::make_shared<ResumeHandle>(handle);
  posted = true;
  if (target->Post([resume] { resume->Resume(); })) return true;
  // Refused: the dropped work must not destroy the flow, which goes on here and fails.
  posted = false;
  resume->Release();
  return false;
}

void ForegroundAwaiter::await_resume() const {
  if (!dispatcher) throw hresult_error(E_POINTER, "resume_foreground needs a dispatcher");
  if (!posted) {
    throw hresult_error(RPC_E_DISCONNECTED, "the UI thread takes no more work: the application is ending");
  }
}

}  // namespace impl

impl::ForegroundAwaiter resume_foreground(Windows::UI::Core::CoreDispatcher const& dispatcher) noexcept {
  return impl::ForegroundAwaiter{dispatcher.get()};
}

}  // namespace winrt
