/*
 * Counts deferrals so that AppRun::Suspend can poll AllComplete while it runs queued work.
 * GetDeferral counts one as taken before handing it out, and Complete counts it as completed; the
 * mutex guards both counts across threads.
 */
#include "Suspension.h"

namespace winrt::impl {

void SuspendingOperation::TakeDeferral() {
  std::lock_guard lock(m_mutex);
  ++m_taken;
}

void SuspendingOperation::CompleteDeferral() {
  std::lock_guard lock(m_mutex);
  ++m_completed;
}

bool SuspendingOperation::AllComplete() const {
  std::lock_guard lock(m_mutex);
  // With no deferral taken, 0 >= 0 holds and the wait ends at once.
  return m_completed >= m_taken;
}

int SuspendingOperation::DeferralsTaken() const {
  std::lock_guard lock(m_mutex);
  return m_taken;
}

int SuspendingOperation::DeferralsCompleted() const {
  std::lock_guard lock(m_mutex);
  return m_completed;
}

void SuspendingDeferral::Complete() {
  // exchange returns false to one caller only, so racing calls still add one.
  if (!m_completed.exchange(true)) m_operation->CompleteDeferral();
}

}  // namespace winrt::impl

namespace winrt::Windows::ApplicationModel {

SuspendingDeferral SuspendingOperation::GetDeferral() const {
  auto operation = std::dynamic_pointer_cast<impl::SuspendingOperation>(get_abi());
  if (!operation) throw hresult_error(E_POINTER, "null object used where an object is needed");
  operation->TakeDeferral();
  return SuspendingDeferral(make_self<impl::SuspendingDeferral>(operation));
}

}  // namespace winrt::Windows::ApplicationModel
