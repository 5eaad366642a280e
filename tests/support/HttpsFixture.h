#pragma once
// HttpsFixture: an HTTPS server inside the test process, on 127.0.0.1 and a port the
// system picks, with a certificate for localhost and 127.0.0.1 from the run's own
// certificate authority (TestCertificates). It runs on threads of its own from the
// constructor (which returns once it listens) to the destructor (which stops it, cuts
// short every delay and trickle, and joins its threads).
//
// It records every request it receives, and answers each path with the reply set for it
// (Respond), else with the reply set for any path (RespondToAny), else 404.
//
// A test points the HTTP client at it with
//   HttpTestSettings::SetRoute("localhost:8443", fixture.HostAndPort());
//   setenv("SSL_CERT_FILE", fixture.CaFile().c_str(), 1);   // and restores it afterwards

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvanta_test {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// What the fixture answers. By default the whole reply at once: the status line, the
// headers given (the server adds Content-Length, and Content-Type: text/plain when a body
// has none), then the body bytes as given.
struct Reply {
  Reply() = default;
  Reply(int replyStatus, HttpHeaders replyHeaders = {}, std::string replyBody = {})
      : status(replyStatus), headers(std::move(replyHeaders)), body(std::move(replyBody)) {}

  // Waits this long before answering at all (no status line until then).
  Reply& Delayed(std::chrono::milliseconds wait) {
    delay = wait;
    return *this;
  }
  // Declares the whole body's length and sends its first `bytes` bytes, then closes the
  // connection: a transfer broken off part-way.
  Reply& BrokenOffAfter(std::size_t bytes) {
    breakOff = true;
    breakOffAfter = bytes;
    return *this;
  }
  // Declares the whole body's length and sends it `bytes` at a time, waiting `interval`
  // before each piece: a slow server.
  Reply& Trickled(std::size_t bytes, std::chrono::milliseconds interval) {
    trickleBytes = bytes;
    trickleInterval = interval;
    return *this;
  }

  // Sends the body in chunked transfer coding, so the reply declares no length (with
  // Trickled, one chunk per piece).
  Reply& Chunked() {
    chunked = true;
    return *this;
  }

  int status = 200;
  HttpHeaders headers;
  std::string body;
  std::chrono::milliseconds delay{0};
  bool breakOff = false;
  std::size_t breakOffAfter = 0;
  std::size_t trickleBytes = 0;  // 0: not trickled
  std::chrono::milliseconds trickleInterval{0};
  bool chunked = false;
};

struct ReceivedRequest {
  std::string method;
  std::string target;  // the path with its query, as sent
  HttpHeaders headers;

  // The value of a header (name compared without regard to case); empty when absent.
  std::string Header(std::string_view name) const;
};

class HttpsFixture {
 public:
  // Which certificate the server shows.
  enum class Identity {
    Trusted,    // issued for localhost and 127.0.0.1 by the run's trusted authority
    Untrusted,  // the same names, issued by an authority nobody trusts
    Expired,    // the trusted authority's, expired yesterday
    OtherName,  // the trusted authority's, for catalogue.other.example only
  };

  explicit HttpsFixture(Identity identity = Identity::Trusted);
  HttpsFixture(HttpsFixture const&) = delete;
  HttpsFixture& operator=(HttpsFixture const&) = delete;
  ~HttpsFixture();

  // The reply for requests whose path (without the query) is `path`, replacing an
  // earlier one for it. Thread-safe.
  void Respond(std::string path, Reply reply);
  // Replies for `path` taken in turn, one per request; the last one answers every request
  // after it. Replaces an earlier reply for the path.
  void RespondInTurn(std::string path, std::vector<Reply> replies);
  // The reply for every path that has none of its own.
  void RespondToAny(Reply reply);

  // Every request received so far, in the order they arrived.
  std::vector<ReceivedRequest> Requests() const;
  // Waits (with a generous deadline) until at least `count` requests have arrived.
  bool WaitForRequests(std::size_t count) const;

  // The PEM file of the run's trusted certificate authority, whichever identity this
  // server shows.
  std::string CaFile() const;
  int Port() const;
  // "127.0.0.1:<port>", the target of a route.
  std::string HostAndPort() const;

 private:
  struct State;
  std::shared_ptr<State> m_state;
};

}  // namespace corvanta_test
