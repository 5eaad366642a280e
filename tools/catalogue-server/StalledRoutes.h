#pragma once
// StalledRoutes: paths the server accepts requests for and never answers, for trying what a
// client does with a server that has stopped responding (a test, the demo). A request
// for such a path waits, holding its connection open and sending nothing, until Release,
// which the server calls before it stops so that stopping never waits for them.

#include <httplib.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace Corvanta::CatalogueServer {

class StalledRoutes {
 public:
  // `onStalled` hears of each request that starts to wait ("GET /api/apps"); it may be empty.
  StalledRoutes(std::vector<std::string> paths, std::function<void(std::string const&)> onStalled)
      : m_paths(std::move(paths)), m_onStalled(std::move(onStalled)) {}
  StalledRoutes(StalledRoutes const&) = delete;
  StalledRoutes& operator=(StalledRoutes const&) = delete;

  // Before the service's own routes, so that these paths are taken first. The routes must
  // outlive the server: its handlers refer to them.
  void Install(httplib::Server& server);
  // Lets every waiting request end (with no answer) and every later one end at once.
  void Release();

 private:
  void Wait();

  std::vector<std::string> m_paths;
  std::function<void(std::string const&)> m_onStalled;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_released = false;
};

}  // namespace Corvanta::CatalogueServer
