// Every way a GET can fail ends its operation as Error with the platform's code for the
// case and a message naming the server and the cause.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "WebTest.h"
#include "platform/foundation/Strings.h"
#include "platform/web/HttpFailure.h"
#include "platform/web/HttpLimits.h"
#include "support/HresultAssert.h"

namespace {

using namespace corvanta_test;
using winrt::impl::HttpTestSettings;
using winrt::Windows::Foundation::AsyncStatus;

// A port on 127.0.0.1 that nobody listens on: bound by the system's choice, then closed.
int ClosedPort() {
  // The EXPECT checks report a failed call without ending the function, since ASSERT macros need a
  // void return type.
  int const sock = socket(AF_INET, SOCK_STREAM, 0);
  EXPECT_GE(sock, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 asks the system to pick a free port, and getsockname below is what reveals which one it
  // picked.
  address.sin_port = 0;
  EXPECT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  EXPECT_EQ(getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length), 0);
  // The socket never listened and is now gone, so a connection to this port is refused at once
  // instead of waiting for a time limit.
  close(sock);
  // The port is stored in network byte order. On a little-endian machine port 8080 (0x1F90) would
  // read as 36895 (0x901F) without ntohs.
  return ntohs(address.sin_port);
}

// What a case can change before its request.
struct Scene {
  HttpsFixture& server;
  // Held here so that the second server runs until the test body ends, after the request has
  // finished. It stays null in cases that need only the fixture's server.
  std::unique_ptr<HttpsFixture> other;  // a second server, with another certificate

  // Sends requests for localhost:8443 to a second server. The URL does not change, so the error
  // has to name localhost:8443 and not the port the server really has.
  void RouteToOther(HttpsFixture::Identity identity) {
    other = std::make_unique<HttpsFixture>(identity);
    // A client that accepted the certificate would get this 200 and complete, and the test would
    // then fail on the status.
    other->RespondToAny(Reply(200, {}, "should not be read"));
    // Takes the place of the route that the WebTest constructor set for the same name. The
    // fixture's destructor resets the settings.
    HttpTestSettings::SetRoute("localhost:8443", other->HostAndPort());
  }
};

// One way to fail: arrange runs after the fixture is built and before the request for url is sent,
// and code and message are what the operation must then report.
struct FailureCase {
  char const* name;
  std::function<void(Scene&)> arrange;
  std::string url;
  winrt::hresult code;
  std::string message;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in its output
// instead of the bytes of the struct.
void PrintTo(FailureCase const& c, std::ostream* out) { *out << c.name; }

class Failures : public WebTest, public ::testing::WithParamInterface<FailureCase> {};

// FetchUrl waits for the operation and closes its client, so status, code and results are read
// from an operation that is over.
TEST_P(Failures, EndTheOperationAsErrorWithCodeAndMessage) {
  auto const& c = GetParam();
  Scene scene{server, nullptr};
  c.arrange(scene);
  auto const operation = FetchUrl(c.url);
  // An ASSERT, because the error code and the exception below mean something only once the
  // operation has ended as Error.
  ASSERT_EQ(operation.Status(), AsyncStatus::Error);
  EXPECT_EQ(operation.ErrorCode(), c.code) << winrt::FormatHresult(operation.ErrorCode());
  // The failure must be visible in both ways a caller can learn of it: by asking for the code, and
  // by asking for the results, which throws.
  EXPECT_THROW_HRESULT(operation.GetResults(), c.code, c.message);
}

using std::chrono::milliseconds;

INSTANTIATE_TEST_SUITE_P(
    Cases, Failures,
    ::testing::Values(
        FailureCase{"RefusedConnection",
                    [](Scene&) {
                      // Only the route leads to the closed port. The expected message still names
                      // localhost:8443, the server in the URL.
                      HttpTestSettings::SetRoute("localhost:8443", "127.0.0.1:" + winrt::to_hstring(ClosedPort()));
                    },
                    "https://localhost:8443/api/apps", WININET_E_CANNOT_CONNECT,
                    "could not connect to localhost:8443: connection refused"},
        FailureCase{"UntrustedCertificate", [](Scene& scene) { scene.RouteToOther(HttpsFixture::Identity::Untrusted); },
                    "https://localhost:8443/api/apps", WININET_E_INVALID_CA,
                    "the certificate of localhost:8443 is not trusted (unable to get local issuer certificate)"},
        FailureCase{"ExpiredCertificate", [](Scene& scene) { scene.RouteToOther(HttpsFixture::Identity::Expired); },
                    "https://localhost:8443/api/apps", WININET_E_SEC_CERT_DATE_INVALID,
                    "the certificate of localhost:8443 is not valid at this time (certificate has expired)"},
        FailureCase{"CertificateForAnotherName",
                    [](Scene& scene) {
                      // This is the fixture's own server, whose certificate authority the client
                      // trusts, so the name is the only thing left to object to.
                      scene.server.RespondToAny(Reply(200, {}, "should not be read"));
                      HttpTestSettings::SetRoute("wrong.localhost:8443", scene.server.HostAndPort());
                    },
                    "https://wrong.localhost:8443/api/apps", WININET_E_SEC_CERT_CN_INVALID,
                    "the certificate of wrong.localhost:8443 does not match the host name \"wrong.localhost\""},
        FailureCase{"BrokenOffTransfer",
                    [](Scene& scene) {
                      // The transfer stops after 100 of 10000, so the client has a reply that
                      // began but whose end never comes.
                      scene.server.Respond("/api/apps", Reply(200, {}, std::string(10000, 'x')).BrokenOffAfter(100));
                    },
                    "https://localhost:8443/api/apps", WININET_E_CONNECTION_ABORTED,
                    "the connection to localhost:8443 was broken off before the whole reply arrived"},
        FailureCase{"NoReplyWithinTheTimeLimit",
                    [](Scene& scene) {
                      // The reply is due after five minutes and the limit is 300 milliseconds, so
                      // nothing has arrived when time runs out and the message says "no reply".
                      HttpTestSettings::SetTimeLimit(milliseconds(300));
                      scene.server.Respond("/api/apps", Reply(200, {}, "late").Delayed(std::chrono::minutes(5)));
                    },
                    "https://localhost:8443/api/apps", WININET_E_TIMEOUT,
                    "no reply from localhost:8443 within 300 milliseconds"},
        FailureCase{"BodyNotInFullWithinTheTimeLimit",
                    [](Scene& scene) {
                      // At one byte per 100 milliseconds the 100 bytes need about 10 seconds. The
                      // reply has begun when the 500 milliseconds end, which is why this message
                      // differs from that of the case above.
                      HttpTestSettings::SetTimeLimit(milliseconds(500));
                      scene.server.Respond("/api/apps",
                                           Reply(200, {}, std::string(100, 'x')).Trickled(1, milliseconds(100)));
                    },
                    "https://localhost:8443/api/apps", WININET_E_TIMEOUT,
                    "the reply from localhost:8443 did not arrive in full within 500 milliseconds"},
        FailureCase{"BodyLargerThanTheLimit",
                    [](Scene& scene) {
                      // The body is one byte over the limit. A limit of 1024 is worded as "1 KiB",
                      // while the 1000 used further down is worded as "1000 bytes".
                      HttpTestSettings::SetBodySizeLimit(1024);
                      scene.server.Respond("/api/apps", Reply(200, {}, std::string(1025, 'x')));
                    },
                    "https://localhost:8443/api/apps", ERROR_FILE_TOO_LARGE_HRESULT,
                    "the reply from localhost:8443 is larger than 1 KiB"},
        FailureCase{"RedirectToHttp",
                    [](Scene& scene) {
                      // Host, port and path are those of the request. Only the scheme differs, so
                      // the refusal can come from nothing else.
                      scene.server.Respond("/api/apps", Reply(302, {{"Location", "http://localhost:8443/api/apps"}}));
                    },
                    "https://localhost:8443/api/apps", WININET_E_REDIRECT_FAILED,
                    "the reply from localhost:8443 redirects to http://localhost:8443/api/apps, which is not an https "
                    "address"},
        FailureCase{"RedirectLoop",
                    [](Scene& scene) {
                      // The two paths point at each other: /a, /b, /a, /b, /a, /b uses up the five
                      // redirects allowed, and the sixth ends the operation.
                      scene.server.Respond("/a", Reply(302, {{"Location", "/b"}}));
                      scene.server.Respond("/b", Reply(302, {{"Location", "/a"}}));
                    },
                    "https://localhost:8443/a", WININET_E_REDIRECT_FAILED,
                    "the reply from localhost:8443 redirects more than 5 times in a row"},
        FailureCase{"HttpAddress", [](Scene&) {}, "http://localhost:8443/api/apps", WININET_E_UNRECOGNIZED_SCHEME,
                    "the request for http://localhost:8443/api/apps was not sent: its scheme is \"http\""}),
    [](auto const& test) { return std::string(test.param.name); });

// The limit is on the bytes that arrive: it holds also when the reply declares no length.
TEST_F(WebTest, BodyLimitHoldsWithoutADeclaredLength) {
  HttpTestSettings::SetBodySizeLimit(1000);
  // A chunked reply carries no length, so the client has to count as it reads. In pieces of 300
  // the sum goes 300, 600, 900, 1000 and never passes the limit.
  server.Respond("/exact", Reply(200, {}, std::string(1000, 'x')).Chunked().Trickled(300, milliseconds(1)));
  // Here the sum goes 300, 600, 900, 1001, so the limit is passed only by the last piece.
  server.Respond("/over", Reply(200, {}, std::string(1001, 'x')).Chunked().Trickled(300, milliseconds(1)));
  EXPECT_EQ(Fetch("/exact").Status(), AsyncStatus::Completed) << "a body of exactly the limit is read";
  EXPECT_THROW_HRESULT(Fetch("/over").GetResults(), ERROR_FILE_TOO_LARGE_HRESULT,
                       "the reply from localhost:8443 is larger than 1000 bytes");
}

// Failures that a local server cannot stage (name resolution needs the network) or whose
// words depend on the defaults, described from what libcurl reported.
struct DescribedCase {
  char const* name;
  CURLcode code;
  // The outcome of the certificate check. With 0 the handshake failure is worded as a general one;
  // with 20 the same curl code is worded as an untrusted certificate.
  long verifyResult;
  // Separates a connection that ended before anything came from one that broke off in the middle
  // of the reply.
  bool replyStarted;
  winrt::hresult expected;
  std::string message;
};

class DescribedFailures : public ::testing::TestWithParam<DescribedCase> {};

// Fills in a failure by hand and checks its description, so no server, client or network takes
// part.
TEST_P(DescribedFailures, NameServerAndCause) {
  auto const& c = GetParam();
  winrt::impl::HttpFailure failure;
  failure.code = c.code;
  // A recognisable text that should surface only where the description quotes libcurl, as in the
  // HandshakeFailedOtherwise case.
  failure.detail = "what libcurl said";
  failure.verifyResult = c.verifyResult;
  // The origin carries the port and the host does not. The message for an unresolved name uses the
  // host, the others use the origin.
  failure.origin = "catalogue.example:8443";
  failure.host = "catalogue.example";
  failure.replyStarted = c.replyStarted;
  // libcurl reports a write error when the receiving callback refuses data, which is how a body
  // over the limit shows itself. Only the DefaultBodyLimit case sets this flag.
  failure.bodyTooLarge = c.code == CURLE_WRITE_ERROR;
  // The real defaults are used here. The expected texts spell them out as 100 seconds and 256 MiB,
  // so changing a constant means changing its text too.
  failure.timeLimit = winrt::impl::kHttpTimeLimit;
  failure.bodySizeLimit = winrt::impl::kHttpBodySizeLimit;
  auto const error = winrt::impl::DescribeHttpFailure(failure);
  EXPECT_EQ(error.code(), c.expected) << winrt::FormatHresult(error.code());
  // The text may stand anywhere in the message; the whole message is printed when it is not found.
  EXPECT_NE(error.message().find(c.message), std::string::npos) << error.message();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DescribedFailures,
    ::testing::Values(
        DescribedCase{"UnresolvedName", CURLE_COULDNT_RESOLVE_HOST, 0, false, WININET_E_NAME_NOT_RESOLVED,
                      "could not resolve host catalogue.example"},
        DescribedCase{"DefaultTimeLimit", CURLE_OPERATION_TIMEDOUT, 0, false, WININET_E_TIMEOUT,
                      "no reply from catalogue.example:8443 within 100 seconds"},
        DescribedCase{"DefaultBodyLimit", CURLE_WRITE_ERROR, 0, true, ERROR_FILE_TOO_LARGE_HRESULT,
                      "the reply from catalogue.example:8443 is larger than 256 MiB"},
        DescribedCase{"ClosedWithoutAReply", CURLE_GOT_NOTHING, 0, false, WININET_E_CONNECTION_ABORTED,
                      "the connection to catalogue.example:8443 was closed without a reply"},
        DescribedCase{"ResetDuringTheReply", CURLE_RECV_ERROR, 0, true, WININET_E_CONNECTION_RESET,
                      "the connection to catalogue.example:8443 was broken off before the whole reply arrived"},
        DescribedCase{"HandshakeFailedOnTheCertificate", CURLE_SSL_CONNECT_ERROR, 20, false, WININET_E_INVALID_CA,
                      "the certificate of catalogue.example:8443 is not trusted (unable to get local issuer "
                      "certificate)"},
        DescribedCase{"HandshakeFailedOtherwise", CURLE_SSL_CONNECT_ERROR, 0, false, WININET_E_CANNOT_CONNECT,
                      "could not set up a secure connection to catalogue.example:8443 (what libcurl said)"},
        DescribedCase{"NotHttp", CURLE_WEIRD_SERVER_REPLY, 0, false, WININET_E_INVALID_SERVER_RESPONSE,
                      "the reply from catalogue.example:8443 is not valid HTTP"}),
    [](auto const& test) { return std::string(test.param.name); });

}  // namespace
