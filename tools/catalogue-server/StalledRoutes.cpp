#include "StalledRoutes.h"

#include <string_view>

namespace Corvanta::CatalogueServer {

namespace {

// The library matches a route as a regular expression: the path must match as written.
std::string LiteralPattern(std::string const& path) {
  static constexpr std::string_view kMetacharacters = R"(\^$.|?*+()[]{})";
  std::string pattern;
  for (char c : path) {
    if (kMetacharacters.find(c) != std::string_view::npos) pattern += '\\';
    pattern += c;
  }
  return pattern;
}

}  // namespace

void StalledRoutes::Install(httplib::Server& server) {
  for (auto const& path : m_paths) {
    server.Get(LiteralPattern(path), [this](httplib::Request const& request, httplib::Response& response) {
      if (m_onStalled) m_onStalled(request.method + " " + request.path);
      Wait();
      // Released because the server stops: a short refusal, and the connection closes.
      response.status = 503;
      response.set_header("Connection", "close");
    });
  }
}

void StalledRoutes::Release() {
  {
    std::lock_guard lock(m_mutex);
    m_released = true;
  }
  m_changed.notify_all();
}

void StalledRoutes::Wait() {
  std::unique_lock lock(m_mutex);
  m_changed.wait(lock, [this] { return m_released; });
}

}  // namespace Corvanta::CatalogueServer
