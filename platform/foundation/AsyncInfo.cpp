/*
 * Carries an operation through its single change from running to finished, under one mutex. Fail,
 * Cancelled and a Cancel without a routine all end in Finish, where the first caller wins and
 * later ones get false. Handlers and cancel routines are called outside the lock, because they may
 * call back into the same operation and the mutex is not recursive.
 */
#include "AsyncInfo.h"

namespace winrt::impl {

AsyncStatus AsyncStateBase::Status() const noexcept {
  std::lock_guard lock(m_mutex);
  return m_status;
}

hresult AsyncStateBase::ErrorCode() const noexcept {
  std::lock_guard lock(m_mutex);
  return m_errorCode;
}

void AsyncStateBase::SetCancelRoutine(std::function<void()> routine) {
  std::lock_guard lock(m_mutex);
  if (m_finished) return;  // never needed; dropped after the unlock
  // The replaced routine ends up in the parameter, which outlives the lock, so its captures are
  // destroyed unlocked.
  std::swap(m_cancel, routine);
}

void AsyncStateBase::Cancel() {
  std::function<void()> routine;
  {
    std::lock_guard lock(m_mutex);
    if (m_finished) return;
    // Copied, not taken: the routine may leave the operation running, and a later Cancel then
    // calls it again. Finish is what lets go of it.
    routine = m_cancel;
  }
  if (routine) {
    routine();
  } else {
    Cancelled();
  }
}

bool AsyncStateBase::Fail(std::exception_ptr error) {
  // An Error always has something to rethrow: GetResults and co_await rethrow it.
  if (!error) error = std::make_exception_ptr(hresult_error(E_FAIL, "the operation failed without giving a reason"));
  return Finish(AsyncStatus::Error, std::move(error), {});
}

bool AsyncStateBase::Fail(hresult code, hstring message) {
  return Fail(std::make_exception_ptr(hresult_error(code, std::move(message))));
}

bool AsyncStateBase::Cancelled() { return Finish(AsyncStatus::Canceled, nullptr, {}); }

void AsyncStateBase::SetHandler(std::function<void(AsyncStatus)> handler) {
  AsyncStatus finished;
  {
    std::lock_guard lock(m_mutex);
    if (m_handlerAssigned) {
      throw hresult_error(E_ILLEGAL_DELEGATE_ASSIGNMENT, "the Completed handler of an operation can be set only once");
    }
    m_handlerAssigned = true;
    finished = m_status;
    if (!m_finished) {
      m_handler = std::move(handler);
      return;
    }
  }
  // Already finished: called at once, on the setting thread, and not kept.
  InvokeGuarded([&] { handler(finished); });
}

bool AsyncStateBase::HasHandler() const noexcept {
  std::lock_guard lock(m_mutex);
  return static_cast<bool>(m_handler);
}

bool AsyncStateBase::Finish(AsyncStatus status, std::exception_ptr error, std::function<void()> const& store) {
  // What the operation lets go of is destroyed after the lock is released: its captures
  // may use the operation again.
  std::function<void(AsyncStatus)> handler;
  std::function<void()> cancel;
  std::function<void(void const*)> progress;
  {
    std::lock_guard lock(m_mutex);
    if (m_finished) return false;
    // Runs before any state changes, so if storing the result throws, the operation is still
    // unfinished and can be failed instead.
    if (store) store();
    m_finished = true;
    m_status = status;
    m_error = std::move(error);
    if (m_error) m_errorCode = DescribeException(m_error).code;
    if (status == AsyncStatus::Canceled) m_errorCode = ERROR_CANCELLED_HRESULT;
    handler = std::exchange(m_handler, nullptr);
    cancel = std::exchange(m_cancel, nullptr);
    progress = std::exchange(m_progress, nullptr);
  }
  if (handler) InvokeGuarded([&] { handler(status); });
  return true;
}

void AsyncStateBase::SetProgressHandler(std::function<void(void const*)> handler) {
  std::lock_guard lock(m_mutex);
  if (m_finished) return;  // would never be called; dropped after the unlock
  std::swap(m_progress, handler);
}

std::function<void(void const*)> AsyncStateBase::ProgressHandlerWhileStarted() const {
  std::lock_guard lock(m_mutex);
  if (m_finished) return nullptr;
  // The caller gets a copy to call without the lock, so a report that began before the finish may
  // still reach its handler afterwards.
  return m_progress;
}

// Reads the state without locking: the caller must hold m_mutex, as GetResults does, and locking
// again here would deadlock.
void AsyncStateBase::ThrowIfNotCompleted(bool resultsOnError) const {
  switch (m_status) {
    case AsyncStatus::Completed:
      return;
    case AsyncStatus::Started:
      throw hresult_error(E_ILLEGAL_METHOD_CALL, "the results of an operation were asked for before it finished");
    case AsyncStatus::Canceled:
      throw hresult_error(ERROR_CANCELLED_HRESULT, "the operation was canceled");
    case AsyncStatus::Error:
      // True when a result was stored along with the error; GetResults then returns that result
      // instead of rethrowing.
      if (resultsOnError) return;
      std::rethrow_exception(m_error);
  }
}

}  // namespace winrt::impl
