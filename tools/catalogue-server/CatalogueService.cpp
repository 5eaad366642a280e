/*
 * Connects the catalogue and the two file folders to the routes of an httplib server. The
 * constructor loads the catalogue; Install then registers handlers that capture this and only read
 * from it. A request passes the pre-routing handler first, then a GET route or a handler that
 * answers 405. Error statuses pass through the error handler and exceptions through the exception
 * handler, and the error bodies written here come from AnswerError, so they share one JSON shape.
 */
#include "CatalogueService.h"

#include <array>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

#include "platform/foundation/Strings.h"

namespace Corvanta::CatalogueServer {

namespace {

constexpr char kJson[] = "application/json; charset=utf-8";

// Error texts are fixed sentences and numbers, never request text, so they need no escaping.
void AnswerError(httplib::Response& response, int status, std::string_view message) {
  response.status = status;
  // The message is placed between the quotes unchanged, so a quote or backslash in it would break
  // the JSON.
  response.set_content("{\"error\":\"" + std::string(message) + "\"}", kJson);
}

// Gives the text for an error status that has no body yet. The default is needed because the error
// handler passes in whatever status the response holds.
std::string_view ReasonFor(int status) {
  switch (status) {
    case 400:
      return "bad request";
    case 404:
      return "not found";
    case 405:
      return "method not allowed";
    case 413:
      return "request too large";
    case 414:
      return "request line too long";
    case 416:
      return "range not satisfiable";
    case 500:
      return "internal server error";
    default:
      return "the request failed";
  }
}

void AnswerMethodNotAllowed(httplib::Request const&, httplib::Response& response) {
  // HTTP requires a 405 answer to list the methods that are supported in an Allow header.
  response.set_header("Allow", "GET, HEAD");
  AnswerError(response, 405, "method not allowed: this server answers GET and HEAD only");
}

}  // namespace

// Members are built in the order the class declares them, so an unusable apps.json throws before
// either folder member is built.
CatalogueService::CatalogueService(std::filesystem::path const& dataFolder)
    : m_catalogue(Catalogue::Load(dataFolder / "apps.json")),
      m_icons(dataFolder / "app_icons"),
      m_packages(dataFolder / "appx") {}

void CatalogueService::Install(httplib::Server& server, RequestLog* log) const {
  server.Get("/api/apps", [this](httplib::Request const&, httplib::Response& response) {
    response.set_content(m_catalogue.Document(), kJson);
  });
  // The group also matches slashes, so /api/app/7/x still reaches AnswerRecord and gets its 404
  // there, because "7/x" is not an id.
  server.Get("/api/app/(.*)",
             [this](httplib::Request const& request, httplib::Response& response) { AnswerRecord(request, response); });
  server.Get("/app_icons/(.*)", [this](httplib::Request const& request, httplib::Response& response) {
    AnswerFile(m_icons, request, response);
  });
  server.Get("/appx/(.*)", [this](httplib::Request const& request, httplib::Response& response) {
    AnswerFile(m_packages, request, response);
  });

  // Handlers for the methods that carry a body, so that the body is read before the answer and
  // the connection stays in step for the next request on it.
  server.Post(".*", AnswerMethodNotAllowed);
  server.Put(".*", AnswerMethodNotAllowed);
  server.Patch(".*", AnswerMethodNotAllowed);
  server.Delete(".*", AnswerMethodNotAllowed);
  server.Options(".*", AnswerMethodNotAllowed);
  // The methods the library has no handlers for (CONNECT, TRACE, ...).
  server.set_pre_routing_handler([](httplib::Request const& request, httplib::Response& response) {
    // HEAD belongs in this list because the library serves it through the Get routes; without it,
    // HEAD would be answered with 405.
    static constexpr std::array<std::string_view, 7> kRouted{"GET",   "HEAD",   "POST",   "PUT",
                                                             "PATCH", "DELETE", "OPTIONS"};
    for (auto method : kRouted) {
      if (request.method == method) return httplib::Server::HandlerResponse::Unhandled;
    }
    AnswerMethodNotAllowed(request, response);
    return httplib::Server::HandlerResponse::Handled;
  });

  server.set_error_handler(
      httplib::Server::HandlerWithResponse([](httplib::Request const&, httplib::Response& response) {
        // A body means that a handler has already worded its error, such as "no such file", and
        // that text must stay. An unrouted GET path arrives here with an empty body and gets the
        // text for its status.
        if (!response.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        AnswerError(response, response.status, ReasonFor(response.status));
        return httplib::Server::HandlerResponse::Handled;
      }));
  server.set_exception_handler(
      [](httplib::Request const& request, httplib::Response& response, std::exception_ptr error) {
        // Stays in use when the thrown object is not a std::exception, since the catch-all below
        // has nothing to read from it.
        std::string what = "unknown error";
        try {
          std::rethrow_exception(error);
        } catch (std::exception const& e) {
          what = e.what();
        } catch (...) {
        }
        std::string line =
            "catalogue-server: " + RequestLog::Printable(request.path) + ": " + RequestLog::Printable(what) + "\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
        // The client gets only the fixed sentence; the exception's own message goes to stderr.
        AnswerError(response, 500, ReasonFor(500));
      });

  if (log != nullptr) {
    // The log is captured as a plain pointer, so it must live as long as the server can call this
    // logger.
    server.set_logger([log](httplib::Request const& request, httplib::Response const& response) {
      log->Write(request.method, request.path, response.status);
    });
  }
}

// Needs a route whose pattern has one group, which holds the id text. For /api/app/-5 ParseId
// yields -5 and Find looks it up; "+5" already fails in ParseId. Both failures give 404, with
// different messages.
void CatalogueService::AnswerRecord(httplib::Request const& request, httplib::Response& response) const {
  auto id = Catalogue::ParseId(request.matches[1].str());
  if (!id) return AnswerError(response, 404, "not an application id: ids are decimal integers");
  std::string const* record = m_catalogue.Find(*id);
  if (record == nullptr) return AnswerError(response, 404, "no application has the id " + winrt::to_hstring(*id));
  response.set_content(*record, kJson);
}

// The folder is a parameter so that both file routes share this code; the name comes from the
// route's single group.
void CatalogueService::AnswerFile(StaticFolder const& folder, httplib::Request const& request,
                                  httplib::Response& response) {
  auto file = folder.Read(request.matches[1].str());
  if (!file) return AnswerError(response, 404, "no such file");
  // Tells browsers to keep to the declared Content-Type instead of guessing a type from the bytes.
  response.set_header("X-Content-Type-Options", "nosniff");
  // Packages can be large: the content moves into the body instead of being copied.
  response.body = std::move(file->content);
  // Filling the body directly bypasses set_content, which would have set this header.
  response.set_header("Content-Type", std::string(file->contentType));
}

}  // namespace Corvanta::CatalogueServer
