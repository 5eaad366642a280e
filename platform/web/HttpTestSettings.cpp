/*
 * Keeps one process-wide set of overrides behind a mutex. The setters change it in place, and
 * Current copies it out whole, so a request that holds its copy is untouched by later changes or a
 * Reset.
 */
#include "HttpTestSettings.h"

#include <map>
#include <mutex>

#include "../foundation/HresultError.h"
#include "HttpLimits.h"

namespace winrt::impl {

namespace {

struct Stored {
  std::mutex mutex;
  std::chrono::milliseconds timeLimit = kHttpTimeLimit;
  std::uint64_t bodySizeLimit = kHttpBodySizeLimit;
  std::map<std::string, std::string> routes;
};

Stored& Settings() {
  static Stored settings;
  return settings;
}

}  // namespace

void HttpTestSettings::SetTimeLimit(std::chrono::milliseconds limit) {
  // Zero and negative limits are refused before the lock is taken, so the earlier limit stays in
  // force.
  if (limit.count() <= 0) throw hresult_error(E_INVALIDARG, "the HTTP time limit must be longer than zero");
  auto& s = Settings();
  std::lock_guard lock(s.mutex);
  s.timeLimit = limit;
}

void HttpTestSettings::SetBodySizeLimit(std::uint64_t bytes) {
  auto& s = Settings();
  std::lock_guard lock(s.mutex);
  s.bodySizeLimit = bytes;
}

void HttpTestSettings::SetRoute(std::string hostAndPort, std::string toHostAndPort) {
  auto& s = Settings();
  std::lock_guard lock(s.mutex);
  s.routes[std::move(hostAndPort)] = std::move(toHostAndPort);
}

void HttpTestSettings::Reset() {
  auto& s = Settings();
  std::lock_guard lock(s.mutex);
  s.timeLimit = kHttpTimeLimit;
  s.bodySizeLimit = kHttpBodySizeLimit;
  s.routes.clear();
}

HttpTestSettings::Values HttpTestSettings::Current() {
  auto& s = Settings();
  std::lock_guard lock(s.mutex);
  Values values{s.timeLimit, s.bodySizeLimit, {}};
  for (auto const& [from, to] : s.routes) values.connectTo.push_back(from + ":" + to);
  return values;
}

}  // namespace winrt::impl
