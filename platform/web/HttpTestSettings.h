#pragma once
// HttpTestSettings: what tests change about the HTTP client, and the application never
// does: a shorter time limit, a smaller body limit, and routes that send the requests for
// one host and port to another address while TLS still checks the original host name (so
// a request for the catalogue host reaches the fixture server on 127.0.0.1). Thread-safe;
// a request reads the settings once, when it starts.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace winrt::impl {

struct HttpTestSettings {
  // The settings one request runs with.
  struct Values {
    std::chrono::milliseconds timeLimit;
    std::uint64_t bodySizeLimit;
    // "host:port:toHost:toPort", one per route.
    std::vector<std::string> connectTo;
  };

  // REQUIRES: limit > 0.
  static void SetTimeLimit(std::chrono::milliseconds limit);
  static void SetBodySizeLimit(std::uint64_t bytes);
  // Requests for hostAndPort ("localhost:8443") connect to toHostAndPort
  // ("127.0.0.1:40123"). A second route for the same hostAndPort replaces the first.
  static void SetRoute(std::string hostAndPort, std::string toHostAndPort);
  // Back to the defaults: kHttpTimeLimit, kHttpBodySizeLimit, no routes.
  static void Reset();

  static Values Current();
};

}  // namespace winrt::impl
