/*
 * Runs an HTTPS server on a loopback port and answers from replies that a test can change while it
 * runs. A pre-routing handler hands each request to State::Answer, which records it, picks a reply
 * and sends it whole, late, in pieces or cut short. One mutex guards the routes, the fallback, the
 * record and the stopping flag. One condition variable serves both sides: it wakes tests waiting
 * for requests and replies sleeping through a delay when the fixture stops.
 */
#include "support/HttpsFixture.h"

#include <httplib.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include "platform/foundation/Strings.h"
#include "platform/web/HttpRuntime.h"
#include "support/TestCertificates.h"

namespace corvanta_test {

namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  // The four-iterator form makes texts of different lengths unequal instead of reading past the
  // shorter one. Only ASCII letters are folded, independent of the locale.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

ServerIdentity const& IdentityFiles(HttpsFixture::Identity identity) {
  auto const& certificates = TestCertificates::ForRun();
  switch (identity) {
    case HttpsFixture::Identity::Untrusted:
      return certificates.UntrustedServer();
    case HttpsFixture::Identity::Expired:
      return certificates.ExpiredServer();
    case HttpsFixture::Identity::OtherName:
      return certificates.OtherNameServer();
    case HttpsFixture::Identity::Trusted:
      break;
  }
  return certificates.TrustedServer();
}

}  // namespace

std::string ReceivedRequest::Header(std::string_view name) const {
  // The first match wins when a header was sent more than once; the others remain in `headers`.
  for (auto const& [key, value] : headers) {
    if (EqualsIgnoringCase(key, name)) return value;
  }
  return {};
}

// Shared by the test's thread and the server's threads. The handlers hold plain pointers to it, so
// it must outlive the listening thread, which the destructor joins first.
struct HttpsFixture::State {
  explicit State(ServerIdentity const& identity) : server(identity.certificateFile.c_str(), identity.keyFile.c_str()) {}

  // Waits up to `duration`; false when the fixture is stopping.
  bool Wait(std::chrono::milliseconds duration) {
    std::unique_lock lock(mutex);
    // wait_for returns the predicate's value, so the negation gives true when the time ran out and
    // false once `stopping` is set. The mutex is released during the wait, so other requests are
    // still answered.
    return !changed.wait_for(lock, duration, [this] { return stopping; });
  }

  void Answer(httplib::Request const& request, httplib::Response& response) {
    Reply reply(404, {{"Content-Type", "text/plain"}}, "no reply is set for this path");
    {
      // Recording and choosing happen under one lock, so the order in `received` is also the order
      // in which replies are taken in turn.
      std::lock_guard lock(mutex);
      ReceivedRequest record{request.method, request.target, {}};
      for (auto const& [name, value] : request.headers) record.headers.emplace_back(name, value);
      received.push_back(std::move(record));
      // Looked up by the path without its query, while the record above keeps the full target.
      if (auto const found = routes.find(request.path); found != routes.end()) {
        auto& turns = found->second;
        reply = turns.front();
        // The last reply is never removed. With replies A and B, the first request takes A and
        // leaves only B, which answers the second and all later ones.
        if (turns.size() > 1) turns.erase(turns.begin());
      } else if (anyPath) {
        reply = *anyPath;
      }
    }
    // Announced before any delay, so WaitForRequests can return while the reply is still being
    // held back.
    changed.notify_all();

    if (reply.delay.count() > 0 && !Wait(reply.delay)) {
      response.status = 503;
      return;
    }
    response.status = reply.status;
    std::string contentType = "text/plain";
    for (auto const& [name, value] : reply.headers) {
      if (EqualsIgnoringCase(name, "Content-Type")) {
        contentType = value;
      } else {
        response.set_header(name.c_str(), value);
      }
    }
    // Tells a given type from the "text/plain" fallback: content providers need some type, but a
    // plain reply gets the header here only when the test set one.
    bool const hasContentType = std::any_of(reply.headers.begin(), reply.headers.end(), [](auto const& header) {
      return EqualsIgnoringCase(header.first, "Content-Type");
    });
    if (!reply.breakOff && reply.trickleBytes == 0 && !reply.chunked) {
      if (hasContentType) response.set_header("Content-Type", contentType);
      response.body = std::move(reply.body);
      return;
    }
    // The provider runs after this function has returned, so it shares ownership of the body
    // rather than referring to the local reply.
    auto const body = std::make_shared<std::string>(std::move(reply.body));
    if (reply.breakOff) {
      // Capped at the body's size. For a 10-byte body broken off after 4, the reply declares 10
      // bytes, sends 4 and closes.
      std::size_t const sent = std::min(reply.breakOffAfter, body->size());
      response.set_content_provider(body->size(), contentType,
                                    [body, sent](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                      if (offset < sent) sink.write(body->data() + offset, sent - offset);
                                      return false;  // closes the connection
                                    });
      return;
    }
    // Without trickling the whole body is one piece, as for a chunked reply that has no interval.
    std::size_t const piece = reply.trickleBytes > 0 ? reply.trickleBytes : body->size();
    auto const interval = reply.trickleInterval;
    if (reply.chunked) {
      response.set_chunked_content_provider(
          contentType, [this, body, piece, interval](std::size_t offset, httplib::DataSink& sink) {
            // Checked before the wait, so no interval follows the last piece. An empty body comes
            // straight here and ends with no data chunk.
            if (offset >= body->size()) {
              sink.done();
              return true;
            }
            if (interval.count() > 0 && !Wait(interval)) return false;
            return sink.write(body->data() + offset, std::min(piece, body->size() - offset));
          });
      return;
    }
    response.set_content_provider(
        body->size(), contentType,
        [this, body, piece, interval](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
          if (interval.count() > 0 && !Wait(interval)) return false;
          // `length` is what remains of the declared size. A 10-byte body in pieces of 4 goes out
          // as 4, 4 and 2, with the interval before each.
          return sink.write(body->data() + offset, std::min(piece, length));
        });
  }

  httplib::SSLServer server;
  std::thread thread;
  int port = 0;

  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  bool stopping = false;
  std::map<std::string, std::vector<Reply>> routes;  // never an empty list
  std::optional<Reply> anyPath;
  std::vector<ReceivedRequest> received;
};

HttpsFixture::HttpsFixture(Identity identity) {
  // The server writes to sockets the client may have closed: that must not end the
  // process (the HTTP client's set-up ignores SIGPIPE).
  winrt::impl::InitializeHttp();
  m_state = std::make_shared<State>(IdentityFiles(identity));
  auto& server = m_state->server;
  if (!server.is_valid()) throw std::runtime_error("the HTTPS fixture could not load its certificate and key");
  // Connections the client left open go soon, so that stopping is quick.
  server.set_keep_alive_timeout(1);
  // Handled ends httplib's own routing, so each method and path gets its answer from Answer. The
  // pointer is plain because a shared_ptr stored inside the server would make State own itself and
  // never be freed.
  server.set_pre_routing_handler([state = m_state.get()](httplib::Request const& request, httplib::Response& response) {
    state->Answer(request, response);
    return httplib::Server::HandlerResponse::Handled;
  });
  // Binding before the thread starts fixes the port first, so Port and HostAndPort can read it
  // without the lock.
  m_state->port = server.bind_to_any_port("127.0.0.1");
  if (m_state->port <= 0) throw std::runtime_error("the HTTPS fixture could not bind a port on 127.0.0.1");
  m_state->thread = std::thread([state = m_state.get()] { state->server.listen_after_bind(); });
  // stop() does nothing until the server runs, so the destructor could not end it before.
  auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!server.is_running()) {
    if (std::chrono::steady_clock::now() > deadline) {
      m_state->thread.detach();
      throw std::runtime_error("the HTTPS fixture did not start listening");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Order matters: the flag is set under the mutex so that no waiter misses it, and sleeping replies
// are woken before the server is stopped. The join comes last, because the listening thread uses
// State until it returns.
HttpsFixture::~HttpsFixture() {
  {
    std::lock_guard lock(m_state->mutex);
    m_state->stopping = true;
  }
  m_state->changed.notify_all();
  m_state->server.stop();
  m_state->thread.join();
}

void HttpsFixture::Respond(std::string path, Reply reply) {
  std::lock_guard lock(m_state->mutex);
  // Replaces the whole list, including what is left of an earlier sequence for this path.
  m_state->routes.insert_or_assign(std::move(path), std::vector<Reply>{std::move(reply)});
}

void HttpsFixture::RespondInTurn(std::string path, std::vector<Reply> replies) {
  // Answer takes the front reply without checking, so an empty list must not get into the routes.
  if (replies.empty()) throw std::invalid_argument("RespondInTurn needs at least one reply");
  std::lock_guard lock(m_state->mutex);
  m_state->routes.insert_or_assign(std::move(path), std::move(replies));
}

void HttpsFixture::RespondToAny(Reply reply) {
  std::lock_guard lock(m_state->mutex);
  m_state->anyPath = std::move(reply);
}

std::vector<ReceivedRequest> HttpsFixture::Requests() const {
  std::lock_guard lock(m_state->mutex);
  return m_state->received;
}

bool HttpsFixture::WaitForRequests(std::size_t count) const {
  std::unique_lock lock(m_state->mutex);
  // Counts from the fixture's start, not from this call: if three requests have already arrived,
  // waiting for three returns at once.
  return m_state->changed.wait_for(lock, std::chrono::seconds(30),
                                   [this, count] { return m_state->received.size() >= count; });
}

std::string HttpsFixture::CaFile() const { return TestCertificates::ForRun().TrustedCaFile(); }

int HttpsFixture::Port() const { return m_state->port; }

std::string HttpsFixture::HostAndPort() const { return "127.0.0.1:" + winrt::to_hstring(m_state->port); }

}  // namespace corvanta_test
