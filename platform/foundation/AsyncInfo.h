#pragma once
// Asynchronous operations: IAsyncAction, IAsyncOperation<T> and
// IAsyncOperationWithProgress<T, P>. An operation finishes once, as Completed, Canceled
// or Error. Its Completed handler can be set once (a second assignment fails with
// E_ILLEGAL_DELEGATE_ASSIGNMENT); finishing and setting the handler are decided under one
// lock, so the handler runs exactly once: on the finishing thread, or at once on the
// setting thread when the operation had already finished. The operation drops the
// handler after calling it. GetResults gives the result, rethrows the error, or fails
// with ERROR_CANCELLED for a canceled operation.
//
// The platform side finishes an operation through its AsyncState (Complete, Fail, Cancel).

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

#include "Event.h"
#include "IInspectable.h"
#include "UnhandledError.h"

namespace winrt::Windows::Foundation {

enum class AsyncStatus : std::int32_t { Started = 0, Completed = 1, Canceled = 2, Error = 3 };

}  // namespace winrt::Windows::Foundation

namespace winrt::impl {

using Windows::Foundation::AsyncStatus;

class AsyncStateBase : public Object {
 public:
  AsyncStatus Status() const noexcept;
  hresult ErrorCode() const noexcept;

  // Asks the operation to stop. The operation's own cancel routine decides whether it
  // ends as Canceled; without one it ends as Canceled at once.
  void Cancel();
  void SetCancelRoutine(std::function<void()> routine);

  // Finishes as Error / Canceled. False when it had already finished.
  bool Fail(std::exception_ptr error);
  bool Fail(hresult code, hstring message);
  bool Cancelled();

 protected:
  // Assigns the type-erased handler; calls it at once when already finished.
  void SetHandler(std::function<void(AsyncStatus)> handler);
  bool HasHandler() const noexcept;
  // Finishes with status; `store` writes the result under the lock.
  bool Finish(AsyncStatus status, std::exception_ptr error, std::function<void()> const& store);
  void ThrowIfNotCompleted(bool resultsOnError) const;
  AsyncStatus StatusUnlocked() const noexcept { return m_status; }
  // The progress handler, type-erased (it receives a progress_type const*). Kept only
  // while the operation runs: it is let go at the finish with the Completed handler, so
  // a handler that holds its operation is no cycle.
  void SetProgressHandler(std::function<void(void const*)> handler);
  std::function<void(void const*)> ProgressHandlerWhileStarted() const;

  mutable std::mutex m_mutex;

 private:
  AsyncStatus m_status = AsyncStatus::Started;
  // Apart from the status: a scripted finish may leave the status Started, and a handler
  // set after it must still be called at once.
  bool m_finished = false;
  std::exception_ptr m_error;
  hresult m_errorCode = S_OK;
  std::function<void(AsyncStatus)> m_handler;
  bool m_handlerAssigned = false;
  std::function<void()> m_cancel;
  std::function<void(void const*)> m_progress;
};

struct NoProgress {};
struct NoResult {};

template <class TResult, class TProgress = void>
class AsyncState final : public AsyncStateBase {
 public:
  using result_type = TResult;
  using progress_type = std::conditional_t<std::is_void_v<TProgress>, NoProgress, TProgress>;

  bool Complete(TResult result) {
    return Finish(AsyncStatus::Completed, nullptr, [&] { m_result.emplace(std::move(result)); });
  }
  // Calls the Completed handler with `status` as given, for an outcome a test scripts;
  // Started included, which no real operation reports (it then stays Started).
  bool FinishScripted(AsyncStatus status) { return Finish(status, nullptr, {}); }
  // Finishes as Error while still giving a result (a deployment's DeploymentResult).
  bool FailWithResult(hresult code, hstring message, TResult result) {
    return Finish(AsyncStatus::Error, std::make_exception_ptr(hresult_error(code, std::move(message))),
                  [&] { m_result.emplace(std::move(result)); });
  }

  TResult GetResults() const {
    std::lock_guard lock(m_mutex);
    ThrowIfNotCompleted(m_result.has_value());
    return *m_result;
  }

  // The handler receives a handle of type Handle to this operation. Only a weak
  // reference to the operation is kept in it, so an unfinished operation is no cycle.
  template <class Handle>
  void SetCompleted(std::function<void(Handle const&, AsyncStatus)> handler) {
    std::weak_ptr<Object> weak = get_weak_object();
    SetHandler([weak, handler = std::move(handler)](AsyncStatus status) {
      if (auto strong = weak.lock()) handler(Handle(strong), status);
    });
  }

  void ReportProgress(progress_type const& progress) {
    auto handler = ProgressHandlerWhileStarted();
    if (handler) InvokeGuarded([&] { handler(&progress); });
  }
  void SetProgress(std::function<void(progress_type const&)> handler) {
    if (!handler) return SetProgressHandler(nullptr);
    SetProgressHandler([handler = std::move(handler)](void const* progress) {
      handler(*static_cast<progress_type const*>(progress));
    });
  }

 private:
  std::optional<TResult> m_result;
};

}  // namespace winrt::impl

namespace winrt::Windows::Foundation {

class IAsyncInfo : public IInspectable {
 public:
  using implementation_type = impl::AsyncStateBase;
  using IInspectable::IInspectable;

  AsyncStatus Status() const { return self<impl::AsyncStateBase>().Status(); }
  hresult ErrorCode() const { return self<impl::AsyncStateBase>().ErrorCode(); }
  void Cancel() const { self<impl::AsyncStateBase>().Cancel(); }
  void Close() const {}
};

class IAsyncAction;
using AsyncActionCompletedHandler = delegate<IAsyncAction const&, AsyncStatus>;

class IAsyncAction : public IAsyncInfo {
 public:
  using implementation_type = impl::AsyncState<impl::NoResult>;
  using IAsyncInfo::IAsyncInfo;

  void Completed(AsyncActionCompletedHandler const& handler) const {
    state().template SetCompleted<IAsyncAction>([handler](IAsyncAction const& a, AsyncStatus s) { handler(a, s); });
  }
  void GetResults() const { (void)state().GetResults(); }

 private:
  implementation_type& state() const { return self<implementation_type>(); }
};

template <class TResult>
class IAsyncOperation;
template <class TResult>
using AsyncOperationCompletedHandler = delegate<IAsyncOperation<TResult> const&, AsyncStatus>;

template <class TResult>
class IAsyncOperation : public IAsyncInfo {
 public:
  using implementation_type = impl::AsyncState<TResult>;
  using IAsyncInfo::IAsyncInfo;

  void Completed(AsyncOperationCompletedHandler<TResult> const& handler) const {
    state().template SetCompleted<IAsyncOperation>(
        [handler](IAsyncOperation const& a, AsyncStatus s) { handler(a, s); });
  }
  TResult GetResults() const { return state().GetResults(); }

 private:
  implementation_type& state() const { return self<implementation_type>(); }
};

template <class TResult, class TProgress>
class IAsyncOperationWithProgress;
template <class TResult, class TProgress>
using AsyncOperationWithProgressCompletedHandler =
    delegate<IAsyncOperationWithProgress<TResult, TProgress> const&, AsyncStatus>;
template <class TResult, class TProgress>
using AsyncOperationProgressHandler =
    delegate<IAsyncOperationWithProgress<TResult, TProgress> const&, TProgress const&>;

template <class TResult, class TProgress>
class IAsyncOperationWithProgress : public IAsyncInfo {
 public:
  using implementation_type = impl::AsyncState<TResult, TProgress>;
  using IAsyncInfo::IAsyncInfo;

  void Completed(AsyncOperationWithProgressCompletedHandler<TResult, TProgress> const& handler) const {
    state().template SetCompleted<IAsyncOperationWithProgress>(
        [handler](IAsyncOperationWithProgress const& a, AsyncStatus s) { handler(a, s); });
  }
  void Progress(AsyncOperationProgressHandler<TResult, TProgress> const& handler) const {
    std::weak_ptr<impl::Object> weak = get_abi();
    state().SetProgress([weak, handler](TProgress const& p) {
      if (auto strong = weak.lock()) handler(IAsyncOperationWithProgress(strong), p);
    });
  }
  TResult GetResults() const { return state().GetResults(); }

 private:
  implementation_type& state() const { return self<implementation_type>(); }
};

}  // namespace winrt::Windows::Foundation

namespace winrt::impl {

// A new unfinished operation and the state through which the platform finishes it.
template <class Handle>
std::pair<Handle, std::shared_ptr<typename Handle::implementation_type>> MakeAsync() {
  auto state = make_self<typename Handle::implementation_type>();
  return {Handle(std::static_pointer_cast<Object>(state)), state};
}

}  // namespace winrt::impl
