#pragma once
// Work that an IAsyncAction stands for, as the dispatcher and the pool run it: the body
// runs, then the action completes; what the body raises ends the action as Error and also
// goes to the unhandled-error route (nobody may be waiting for the action). Work that is
// dropped without running (a queue shut down) ends its action as Canceled, so whoever
// waits for it is released rather than left hanging.

#include <exception>
#include <functional>
#include <memory>
#include <utility>

#include "../foundation/AsyncInfo.h"
#include "../foundation/UnhandledError.h"

namespace winrt::impl {

struct ActionWork {
  Windows::Foundation::IAsyncAction action;
  std::function<void()> work;
};

// `body` receives the action itself.
inline ActionWork MakeActionWork(std::function<void(Windows::Foundation::IAsyncAction const&)> body) {
  auto [action, state] = MakeAsync<Windows::Foundation::IAsyncAction>();
  std::shared_ptr<void> cancelIfDropped(nullptr, [state = state](void*) { state->Cancelled(); });
  auto work = [body = std::move(body), action = action, state = state, cancelIfDropped] {
    try {
      body(action);
    } catch (...) {
      auto error = std::current_exception();
      state->Fail(error);
      ReportUnhandledError(error);
      return;
    }
    state->Complete({});
  };
  return {action, std::move(work)};
}

}  // namespace winrt::impl
