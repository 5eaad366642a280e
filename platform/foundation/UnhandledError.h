#pragma once
// The application's unhandled-error route. Wherever the platform calls application code
// (launch, event handlers, dispatcher and pool work, completion handlers, Connect, the
// end of a flow), what escapes is caught and reported here, on whatever thread it
// happened; the host shows it and the application goes on. Nothing escapes a thread.

#include <exception>
#include <functional>
#include <utility>

#include "HresultError.h"

namespace winrt::impl {

using UnhandledErrorSink = std::function<void(ErrorInfo const&)>;

// Installs the sink of the current run (the host's); the previous one is returned.
// Without a sink, errors are written to stderr.
UnhandledErrorSink SetUnhandledErrorSink(UnhandledErrorSink sink);

void ReportUnhandledError(std::exception_ptr error) noexcept;

template <class F>
void InvokeGuarded(F&& f) noexcept {
  try {
    std::forward<F>(f)();
  } catch (...) {
    ReportUnhandledError(std::current_exception());
  }
}

}  // namespace winrt::impl
