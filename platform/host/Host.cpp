#include "Host.h"

#include <atomic>
#include <cstdio>

#include "Sanitize.h"
#include "TerminalHost.h"

namespace winrt::impl {

namespace {
std::atomic<Host*> g_installed{nullptr};
}

Host& Host::Current() {
  if (auto* host = g_installed.load()) return *host;
  static TerminalHost terminal;
  return terminal;
}

void Host::Install(Host* host) noexcept { g_installed = host; }

void Host::ReportStartupError(std::string const& message) noexcept {
  // stderr is often the terminal itself: the message may quote a file's contents.
  std::string line;
  try {
    line = SanitizeForTerminal(message);
  } catch (...) {
    line = "corvanta: could not start";
  }
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

}  // namespace winrt::impl
