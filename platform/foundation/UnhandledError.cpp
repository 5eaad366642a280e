/*
 * Passes an error that escaped application code to the installed sink, or writes it to stderr when
 * there is no sink or the sink itself throws.
 */
#include "UnhandledError.h"

#include <cstdio>
#include <mutex>

namespace winrt::impl {

namespace {
std::mutex g_sinkMutex;
UnhandledErrorSink g_sink;
}  // namespace

UnhandledErrorSink SetUnhandledErrorSink(UnhandledErrorSink sink) {
  std::lock_guard lock(g_sinkMutex);
  return std::exchange(g_sink, std::move(sink));
}

void ReportUnhandledError(std::exception_ptr error) noexcept {
  auto info = DescribeException(error);
  UnhandledErrorSink sink;
  {
    std::lock_guard lock(g_sinkMutex);
    // Copied so that the sink runs outside the lock: it may report an error or replace the sink
    // without deadlocking. A sink just replaced may therefore still receive a report already under
    // way.
    sink = g_sink;
  }
  if (sink) {
    try {
      sink(info);
      return;
    } catch (...) {
      // fall through to stderr: the sink itself failed
    }
  }
  std::fprintf(stderr, "unhandled error %s: %s\n", FormatHresult(info.code).c_str(), info.message.c_str());
}

}  // namespace winrt::impl
