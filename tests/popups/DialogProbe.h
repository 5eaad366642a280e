/*
 * Attaches a Completed handler to the operation it is given and records the ending under a mutex,
 * so that a test can read it from another thread. The handler shares ownership of the record and
 * does not refer to the probe, so it may run after the probe is gone. The operation takes its
 * handler from here, so a test reads the outcome through the probe.
 */
#pragma once
// Watches a ShowAsync operation: how it ended, with which command, on which thread, and
// how many times its Completed handler ran.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/popups/MessageDialog.h"

namespace corvanta_test {

struct DialogOutcome {
  winrt::Windows::Foundation::AsyncStatus status = winrt::Windows::Foundation::AsyncStatus::Started;
  winrt::Windows::UI::Popups::IUICommand command{nullptr};
  std::thread::id thread;
  int calls = 0;
};

class DialogProbe {
 public:
  explicit DialogProbe(winrt::Windows::Foundation::IAsyncOperation<winrt::Windows::UI::Popups::IUICommand> operation)
      : m_operation(std::move(operation)) {
    m_operation.Completed([state = m_state](auto const& op, winrt::Windows::Foundation::AsyncStatus status) {
      std::lock_guard lock(state->mutex);
      state->outcome.status = status;
      // Results are fetched after a completion only: GetResults() throws for a canceled operation,
      // and `command` then stays null.
      if (status == winrt::Windows::Foundation::AsyncStatus::Completed) state->outcome.command = op.GetResults();
      state->outcome.thread = std::this_thread::get_id();
      ++state->outcome.calls;
    });
  }

  // Returns a copy, so the fields belong to one moment and the lock is not held while a test
  // checks them.
  DialogOutcome Outcome() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->outcome;
  }
  bool Finished() const { return Outcome().calls > 0; }
  winrt::Windows::Foundation::IAsyncOperation<winrt::Windows::UI::Popups::IUICommand> const& Operation() const {
    return m_operation;
  }

 private:
  struct State {
    std::mutex mutex;
    DialogOutcome outcome;
  };
  winrt::Windows::Foundation::IAsyncOperation<winrt::Windows::UI::Popups::IUICommand> m_operation;
  std::shared_ptr<State> m_state = std::make_shared<State>();
};

}  // namespace corvanta_test
