#pragma once
// Coroutine support.
//
// fire_and_forget: a flow. It starts at once, in its starter's call, runs until its first
// wait on an unfinished operation, and gives its starter nothing. An error that leaves
// it, also before its first wait, goes to the unhandled-error route.
//
// co_await on an operation: goes on at once, without giving up the thread, when the
// operation has finished; otherwise resumes on the synchronisation context current at
// the wait (the UI dispatcher on the UI thread), or on the completing thread where there
// is none. When the context takes no more work (the application has ended), the flow is
// destroyed instead of resumed: its locals are released, nothing hangs.

#include <coroutine>
#include <memory>
#include <type_traits>
#include <utility>

#include "../threading/SynchronizationContext.h"
#include "AsyncInfo.h"
#include "UnhandledError.h"

namespace winrt {

struct fire_and_forget {
  struct promise_type {
    fire_and_forget get_return_object() const noexcept { return {}; }
    std::suspend_never initial_suspend() const noexcept { return {}; }
    std::suspend_never final_suspend() const noexcept { return {}; }
    void return_void() const noexcept {}
    void unhandled_exception() const noexcept { impl::ReportUnhandledError(std::current_exception()); }
  };
};

namespace impl {

// Owns a suspended coroutine until it is resumed; destroys it when it never is.
class ResumeHandle {
 public:
  explicit ResumeHandle(std::coroutine_handle<> handle) noexcept : m_handle(handle) {}
  ResumeHandle(ResumeHandle const&) = delete;
  ResumeHandle& operator=(ResumeHandle const&) = delete;
  ~ResumeHandle() {
    if (m_handle) m_handle.destroy();
  }
  void Resume() noexcept {
    if (auto handle = std::exchange(m_handle, nullptr)) handle.resume();
  }
  // Gives the coroutine back to its caller, which goes on with it.
  void Release() noexcept { m_handle = nullptr; }

 private:
  std::coroutine_handle<> m_handle;
};

// Resumes on `context` if there is one, else right here. A context that refuses the
// work drops it, which destroys the coroutine.
inline void ResumeOn(std::shared_ptr<SynchronizationContext> const& context, std::shared_ptr<ResumeHandle> resume) {
  if (context) {
    context->Post([resume] { resume->Resume(); });
  } else {
    resume->Resume();
  }
}

template <class Async>
struct AsyncAwaiter {
  Async async;

  bool await_ready() const { return async.Status() != Windows::Foundation::AsyncStatus::Started; }

  void await_suspend(std::coroutine_handle<> handle) {
    auto context = SynchronizationContext::Current();
    auto resume = std::make_shared<ResumeHandle>(handle);
    // The handler may run at once and resume (even finish) the coroutine before
    // Completed returns, so nothing of this frame is touched after the call.
    Async op = async;
    try {
      op.Completed([context, resume](Async const&, Windows::Foundation::AsyncStatus) { ResumeOn(context, resume); });
    } catch (...) {
      resume->Release();  // the error goes on in the coroutine, which must not be destroyed
      throw;
    }
  }

  auto await_resume() const { return async.GetResults(); }
};

}  // namespace impl

namespace Windows::Foundation {

[[nodiscard]] inline impl::AsyncAwaiter<IAsyncAction> operator co_await(IAsyncAction const& async) noexcept {
  return {async};
}
template <class T>
[[nodiscard]] impl::AsyncAwaiter<IAsyncOperation<T>> operator co_await(IAsyncOperation<T> const& async) noexcept {
  return {async};
}
template <class T, class P>
[[nodiscard]] impl::AsyncAwaiter<IAsyncOperationWithProgress<T, P>> operator co_await(
    IAsyncOperationWithProgress<T, P> const& async) noexcept {
  return {async};
}

}  // namespace Windows::Foundation

}  // namespace winrt
