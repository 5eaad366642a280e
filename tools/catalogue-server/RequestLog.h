#pragma once
// RequestLog: one line per request on stderr, "METHOD PATH STATUS". The path is the decoded one
// the server acted on, so a refused "..%2f" shows as "../"; control characters (C0, DEL, C1) and
// bytes that are not UTF-8 are written as escapes, so no request can send an escape sequence to
// the terminal that shows the log. Safe to call from the server's worker threads.

#include <mutex>
#include <string>
#include <string_view>

namespace Corvanta::CatalogueServer {

class RequestLog {
 public:
  void Write(std::string_view method, std::string_view path, int status);

  static std::string Printable(std::string_view text);

 private:
  std::mutex m_mutex;
};

}  // namespace Corvanta::CatalogueServer
