#pragma once
// Suspension: the Suspending event's arguments. A handler that needs time takes a
// deferral and completes it; the platform waits for every deferral it handed out (up
// to a deadline) before it goes on ending the application.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "../foundation/Event.h"
#include "../foundation/IInspectable.h"

namespace winrt::impl {

class SuspendingOperation final : public Object {
 public:
  explicit SuspendingOperation(std::chrono::steady_clock::time_point deadline) : m_deadline(deadline) {}
  void TakeDeferral();
  void CompleteDeferral();
  // True when every deferral taken has been completed.
  bool AllComplete() const;
  int DeferralsTaken() const;
  int DeferralsCompleted() const;
  std::chrono::steady_clock::time_point Deadline() const { return m_deadline; }

 private:
  mutable std::mutex m_mutex;
  int m_taken = 0;
  int m_completed = 0;
  std::chrono::steady_clock::time_point m_deadline;
};

class SuspendingDeferral final : public Object {
 public:
  explicit SuspendingDeferral(std::shared_ptr<SuspendingOperation> operation) : m_operation(std::move(operation)) {}
  void Complete();

 private:
  std::shared_ptr<SuspendingOperation> m_operation;
  std::atomic<bool> m_completed{false};
};

}  // namespace winrt::impl

namespace winrt::Windows::ApplicationModel {

class SuspendingDeferral : public Foundation::IInspectable {
 public:
  using implementation_type = impl::SuspendingDeferral;
  using IInspectable::IInspectable;
  // Completing twice counts once.
  void Complete() const { self<impl::SuspendingDeferral>().Complete(); }
};

class SuspendingOperation : public Foundation::IInspectable {
 public:
  using implementation_type = impl::SuspendingOperation;
  using IInspectable::IInspectable;
  SuspendingDeferral GetDeferral() const;
};

class SuspendingEventArgs {
 public:
  explicit SuspendingEventArgs(ApplicationModel::SuspendingOperation operation) : m_operation(std::move(operation)) {}
  ApplicationModel::SuspendingOperation SuspendingOperation() const { return m_operation; }

 private:
  ApplicationModel::SuspendingOperation m_operation;
};

using SuspendingEventHandler = delegate<Foundation::IInspectable const&, SuspendingEventArgs const&>;

}  // namespace winrt::Windows::ApplicationModel
