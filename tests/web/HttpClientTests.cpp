// What a GET gives back from a real HTTPS server: the reply whatever its status, what
// the server received, the body decoded to text, and whom the client trusts.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "WebTest.h"
#include "platform/foundation/Strings.h"
#include "support/HresultAssert.h"
#include "support/TemporaryFolder.h"
#include "support/TestCertificates.h"

namespace {

using namespace corvanta_test;
using winrt::Windows::Foundation::AsyncStatus;
using winrt::Windows::Foundation::Uri;
using winrt::Windows::Web::Http::HttpClient;
using winrt::Windows::Web::Http::HttpProgress;
using winrt::Windows::Web::Http::HttpResponseMessage;
using winrt::Windows::Web::Http::HttpStatusCode;

// Expects the read to be complete without waiting for it. The check is an EXPECT because an ASSERT
// cannot be used in a function that returns a value; a failed read then throws from GetResults.
std::string Text(winrt::Windows::Web::Http::HttpResponseMessage const& response) {
  auto const read = response.Content().ReadAsStringAsync();
  EXPECT_EQ(read.Status(), AsyncStatus::Completed) << "the body has arrived, so reading it is done at once";
  return read.GetResults();
}

struct StatusCase {
  int status;
  bool success;
  char const* body;
};

// WebTest already brings the gtest base class, so the parameter is mixed in through
// WithParamInterface. TestWithParam would add a second Test base.
class StatusCodes : public WebTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(StatusCodes, ComeBackAsRepliesWithTheirBody) {
  auto const& c = GetParam();
  server.Respond("/status", Reply(c.status, {{"Content-Type", "text/plain; charset=utf-8"}}, c.body));
  auto const operation = Fetch("/status");
  ASSERT_EQ(operation.Status(), AsyncStatus::Completed) << "a status is no failure";
  auto const response = operation.GetResults();
  // Compared as a number, so that a status such as 299 needs no named enumerator.
  EXPECT_EQ(static_cast<int>(response.StatusCode()), c.status);
  EXPECT_EQ(response.IsSuccessStatusCode(), c.success);
  EXPECT_EQ(Text(response), c.body);
}

// 299 and 300 are the two sides of the upper edge of success. A 304 reply has no body in HTTP, so
// its expected text is empty.
INSTANTIATE_TEST_SUITE_P(Cases, StatusCodes,
                         ::testing::Values(StatusCase{200, true, "ok"}, StatusCase{299, true, "edge"},
                                           StatusCase{300, false, "choices"}, StatusCase{304, false, ""},
                                           StatusCase{404, false, "missing"}, StatusCase{500, false, "broken"}),
                         [](auto const& test) { return winrt::to_hstring(test.param.status); });

// HTTP treats 1xx as interim replies, which never end an exchange, so the edges below 200
// are checked on replies made here.
TEST(ResponseStatus, IsSuccessOnlyFrom200To299) {
  struct Case {
    int status;
    bool success;
  };
  // -200 and 1200 catch a check that looks at part of the number: the first is 200 without its
  // sign, the second ends in 200. Each value must also come back from StatusCode unchanged, even
  // where it is no valid HTTP status.
  for (auto const c : {Case{0, false}, Case{199, false}, Case{200, true}, Case{299, true}, Case{300, false},
                       Case{-200, false}, Case{1200, false}}) {
    HttpResponseMessage const response(static_cast<HttpStatusCode>(c.status));
    EXPECT_EQ(response.IsSuccessStatusCode(), c.success) << c.status;
    EXPECT_EQ(static_cast<int>(response.StatusCode()), c.status);
  }
}

TEST_F(WebTest, ReplyCarriesReasonPhraseAndRawContentType) {
  server.Respond("/api/apps", Reply(404, {{"Content-Type", "application/json; Charset=\"UTF-8\""}}, "[]"));
  auto const response = Fetch("/api/apps").GetResults();
  EXPECT_EQ(response.ReasonPhrase(), "Not Found");
  // The header value is handed back as the server sent it, with its quotes and capitals; looking
  // for the charset happens elsewhere and must not alter it.
  EXPECT_EQ(response.Content().ContentType(), "application/json; Charset=\"UTF-8\"");
}

TEST_F(WebTest, ServerReceivesOneGetForThePathAndQuery) {
  server.Respond("/api/apps", Reply(200, {}, "[]"));
  auto const operation = Fetch("/api/apps?page=2&q=a%20b");
  ASSERT_EQ(operation.Status(), AsyncStatus::Completed);
  auto const requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  // The query stays attached, and %20 must arrive still escaped, neither decoded to a space nor
  // escaped again to %2520.
  EXPECT_EQ(requests[0].target, "/api/apps?page=2&q=a%20b");
  EXPECT_EQ(requests[0].Header("Host"), "localhost:8443") << "the route changes where it connects, not what it asks";
}

TEST_F(WebTest, ChecksAnAddressByItsIpEntry) {
  server.Respond("/", Reply(200, {}, "by address"));
  // Uses the server's own host and port where the other tests ask for localhost:8443, so the
  // certificate has to match this host instead.
  auto const operation = FetchUrl("https://" + server.HostAndPort() + "/");
  ASSERT_EQ(operation.Status(), AsyncStatus::Completed);
  EXPECT_EQ(Text(operation.GetResults()), "by address");
}

TEST_F(WebTest, FollowsRedirectsWithinTheServer) {
  server.Respond("/old", Reply(301, {{"Location", "/middle"}}));
  // The two redirects differ on purpose: the first Location is relative and has to be resolved
  // against the current URL, while this one is absolute.
  server.Respond("/middle", Reply(307, {{"Location", "https://localhost:8443/new"}}));
  server.Respond("/new", Reply(200, {{"Content-Type", "text/plain"}}, "moved here"));
  auto const response = Fetch("/old").GetResults();
  EXPECT_EQ(response.StatusCode(), HttpStatusCode::Ok);
  EXPECT_EQ(Text(response), "moved here");
  std::vector<std::string> targets;
  for (auto const& request : server.Requests()) targets.push_back(request.target);
  // Checks the order as well as the number: each hop is requested once, and the reply comes from
  // the last.
  EXPECT_EQ(targets, (std::vector<std::string>{"/old", "/middle", "/new"}));
}

TEST_F(WebTest, ReportsProgressUpToTheWholeBody) {
  std::string const body(4096, 'x');
  // 4096 bytes in pieces of 1024 make four pieces. The pauses between them leave time to attach
  // the progress handler, which happens after the request has started.
  server.Respond("/slow", Reply(200, {}, body).Trickled(1024, std::chrono::milliseconds(20)));
  HttpClient client;
  auto const operation = client.GetAsync(Uri(std::string(kServer) + "/slow"));
  // The operation keeps the handler, which may run on another thread and outlast this scope if an
  // ASSERT ends the test. The list and its mutex are therefore shared and not captured by
  // reference.
  auto const seen = std::make_shared<std::vector<HttpProgress>>();
  auto const mutex = std::make_shared<std::mutex>();
  operation.Progress([seen, mutex](auto const&, HttpProgress const& progress) {
    std::lock_guard lock(*mutex);
    seen->push_back(progress);
  });
  ASSERT_TRUE(Finishes(operation));
  client.Close();
  // The list is still read under the lock, so a handler that is just returning cannot collide with
  // the checks.
  std::lock_guard lock(*mutex);
  ASSERT_FALSE(seen->empty());
  // Equal neighbours are allowed, because two reports may carry the same count; a smaller one
  // after a larger is an error.
  for (std::size_t i = 1; i < seen->size(); ++i) EXPECT_LE((*seen)[i - 1].BytesReceived, (*seen)[i].BytesReceived);
  EXPECT_EQ(seen->back().BytesReceived, body.size());
  EXPECT_EQ(seen->back().TotalBytesToReceive, body.size());
}

// The body's bytes to text: declared character set, else byte-order mark, else UTF-8.
struct CharsetCase {
  char const* name;
  char const* contentType;  // nullptr: the server's default, text/plain without a charset
  // Raw bytes as sent. The UTF-16 and UTF-32 cases contain zero bytes, so they are built with an
  // explicit length; without it the string would end at the first zero.
  std::string body;
  std::string text;
};

class Charsets : public WebTest, public ::testing::WithParamInterface<CharsetCase> {};

TEST_P(Charsets, DecodeTheBodyToUtf8) {
  auto const& c = GetParam();
  HttpHeaders headers;
  // With a null contentType the list of headers stays empty. That differs from sending a
  // Content-Type without a charset, which the Utf16BeMarkWithoutCharset case does.
  if (c.contentType) headers.emplace_back("Content-Type", c.contentType);
  server.Respond("/text", Reply(200, headers, c.body));
  auto const response = Fetch("/text").GetResults();
  EXPECT_EQ(Text(response), c.text);
}

// The accented letter is C3 A9 in UTF-8 but the single byte E9 in Latin-1, so a body passed
// through undecoded would not match.
std::string const kCafe = "caf\xC3\xA9";
std::string const kFffd = "\xEF\xBF\xBD";

// The mark for UTF-32LE, FF FE 00 00, begins with the one for UTF-16LE, so the longer has to be
// tried first. A mark that fits the encoding is dropped from the text. Under a declared
// iso-8859-1, EF BB BF is no mark but three characters, each two bytes long in UTF-8. In UTF-16LE
// the bytes 00 D8 are the lone surrogate D800 and become one replacement, as does the odd last
// byte of A, 0, B. Some literals are split because a hex escape would absorb a following a, b or
// c.
INSTANTIATE_TEST_SUITE_P(
    Cases, Charsets,
    ::testing::Values(
        CharsetCase{"DeclaredUtf8", "application/json; charset=utf-8", "{\"name\":\"" + kCafe + "\"}",
                    "{\"name\":\"" + kCafe + "\"}"},
        CharsetCase{"QuotedAndUpperCase", "text/plain; charset=\"UTF-8\"", kCafe, kCafe},
        CharsetCase{"Latin1", "text/plain; charset=ISO-8859-1", "caf\xE9", kCafe},
        CharsetCase{"Latin1AfterAnotherParameter", "text/plain; format=flowed; CharSet=iso-8859-1", "caf\xE9", kCafe},
        CharsetCase{"NoCharsetIsUtf8", nullptr, kCafe, kCafe},
        CharsetCase{"EmptyBody", "text/plain; charset=utf-16le", "", ""},
        CharsetCase{"Utf8MarkWithoutCharset", nullptr, "\xEF\xBB\xBF" + kCafe, kCafe},
        CharsetCase{"Utf16LeMarkWithoutCharset", nullptr,
                    std::string("\xFF\xFE"
                                "c\0a\0f\0\xE9\0",
                                10),
                    kCafe},
        CharsetCase{"Utf16BeMarkWithoutCharset", "application/json", std::string("\xFE\xFF\0c\0a\0f\0\xE9", 10), kCafe},
        CharsetCase{"Utf32LeMarkBeforeUtf16Le", nullptr,
                    std::string("\xFF\xFE\0\0"
                                "c\0\0\0\xE9\0\0\0",
                                12),
                    "c\xC3\xA9"},
        CharsetCase{"MarkOfTheDeclaredUtf16Le", "text/plain; charset=utf-16le",
                    std::string("\xFF\xFE"
                                "c\0\xE9\0",
                                6),
                    "c\xC3\xA9"},
        CharsetCase{"MarkOfTheDeclaredUtf8", "text/plain; charset=utf-8", "\xEF\xBB\xBF" + kCafe, kCafe},
        CharsetCase{"DeclaredCharsetOverAnotherMark", "text/plain; charset=iso-8859-1",
                    "\xEF\xBB\xBF"
                    "a",
                    "\xC3\xAF\xC2\xBB\xC2\xBF"
                    "a"},
        CharsetCase{"UndecodableUtf8", nullptr,
                    "a\xFF"
                    "b\xED\xA0\x80",
                    "a" + kFffd + "b" + kFffd + kFffd + kFffd},
        CharsetCase{"UndecodableInTheDeclaredCharset", "text/plain; charset=us-ascii",
                    "a\x80"
                    "b",
                    "a" + kFffd + "b"},
        CharsetCase{"FiveByteFormUnderAnAliasOfUtf8", "text/plain; charset=utf8+",
                    "a\xFA\xBA\xBA\xBA\xBA"
                    "b",
                    "a" + kFffd + kFffd + kFffd + kFffd + kFffd + "b"},
        CharsetCase{"LoneSurrogateInUtf16", nullptr,
                    std::string("\xFF\xFE\x00\xD8"
                                "A\0",
                                6),
                    kFffd + "A"},
        CharsetCase{"Utf16EndingInsideACharacter", "text/plain; charset=utf-16le", std::string("A\0B", 3),
                    "A" + kFffd}),
    [](auto const& test) { return std::string(test.param.name); });

// The parameter is the charset name alone; the test builds the header around it.
class UnknownCharsets : public WebTest, public ::testing::WithParamInterface<char const*> {};

TEST_P(UnknownCharsets, FailTheReadNamingServerAndCharset) {
  std::string const charset = GetParam();
  // The name is put in quotes, so that the empty one and the one with slashes reach the client as
  // declared values. An empty declared charset must fail, unlike a missing one, which falls back
  // to a mark or UTF-8.
  server.Respond("/text", Reply(200, {{"Content-Type", "text/plain; charset=\"" + charset + "\""}}, "abc"));
  auto const response = Fetch("/text").GetResults();
  auto const read = response.Content().ReadAsStringAsync();
  // The request itself has succeeded by now, as GetResults above returned a response. An unknown
  // charset affects just the reading of the text.
  ASSERT_EQ(read.Status(), AsyncStatus::Error);
  EXPECT_EQ(read.ErrorCode(), ERROR_NO_UNICODE_TRANSLATION_HRESULT);
  EXPECT_THROW_HRESULT(read.GetResults(), ERROR_NO_UNICODE_TRANSLATION_HRESULT,
                       "the reply from localhost:8443 declares the character set \"" + charset + "\", which");
}

// The second is a name iconv would read options from.
INSTANTIATE_TEST_SUITE_P(Cases, UnknownCharsets, ::testing::Values("x-no-such-charset", "latin1//TRANSLIT", ""));

// A reply to "/" (which the server answers with "trusted") when `trusted`, else the
// client's refusal of the server's certificate.
void ExpectTrusted(HttpOperation const& operation, bool trusted) {
  if (trusted) {
    ASSERT_EQ(operation.Status(), AsyncStatus::Completed);
    EXPECT_EQ(Text(operation.GetResults()), "trusted");
  } else {
    // Without trust no reply comes back, so the error is raised by the operation itself and not by
    // reading a body.
    EXPECT_THROW_HRESULT(operation.GetResults(), WININET_E_INVALID_CA,
                         "the certificate of localhost:8443 is not trusted");
  }
}

// Whom the client trusts besides the system's store: what SSL_CERT_FILE and SSL_CERT_DIR
// name, read when each request starts.
struct TrustCase {
  char const* name;
  // The two flags say which variables point at the run's authority. One is enough; with neither,
  // the server must be refused.
  bool file;
  bool directory;
};

class TrustSources : public WebTest, public ::testing::WithParamInterface<TrustCase> {};

TEST_P(TrustSources, TrustTheFixtureAuthority) {
  auto const& c = GetParam();
  auto const& certificates = TestCertificates::ForRun();
  // Both variables are set in each case, also to nothing, so that a value from the fixture's own
  // setup cannot decide the result.
  caFile.Set(c.file ? std::optional<std::string>(certificates.TrustedCaFile()) : std::nullopt);
  caDirectory.Set(c.directory ? std::optional<std::string>(certificates.TrustedCaDirectory()) : std::nullopt);
  server.Respond("/", Reply(200, {}, "trusted"));
  ExpectTrusted(Fetch("/"), c.file || c.directory);
}

INSTANTIATE_TEST_SUITE_P(Cases, TrustSources,
                         ::testing::Values(TrustCase{"File", true, false}, TrustCase{"Directory", false, true},
                                           TrustCase{"Both", true, true}, TrustCase{"Neither", false, false}),
                         [](auto const& test) { return std::string(test.param.name); });

// Binary mode keeps the bytes unchanged. A file that cannot be opened gives an empty string and no
// error, so callers have to check for that.
std::string ReadFile(std::string const& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The client keeps the store it parsed while its sources stay as they are; a source that
// changes between two requests must change whom the next one trusts.
enum class Rewrite { InPlace, ByRename };

struct RewriteCase {
  char const* name;
  Rewrite rewrite;
};

// gtest finds this by argument lookup and prints the case's name in messages; otherwise it would
// print the bytes of the struct.
void PrintTo(RewriteCase const& c, std::ostream* out) { *out << c.name; }

// Owns the one path that SSL_CERT_FILE names during the test. The variable stays the same while
// Write changes what is found there, so the client has to notice the change from the file.
class TrustFileRewritten : public WebTest, public ::testing::WithParamInterface<RewriteCase> {
 protected:
  // The members below are initialized before this body runs, so path is ready although it is
  // declared later. No file exists there until the first Write.
  TrustFileRewritten() { caFile.Set(path); }

  // Puts `contents` at SSL_CERT_FILE's path, as the case says: into the same file (same
  // inode, same name), or into a new file renamed over it.
  void Write(std::string const& contents) const {
    if (GetParam().rewrite == Rewrite::InPlace) {
      // Truncating keeps the inode, so a check that compares just name and inode would miss the
      // new contents.
      std::ofstream file(path, std::ios::binary | std::ios::trunc);
      file << contents;
      // Flushing here turns a failed write, such as on a full disk, into a test failure; the
      // destructor would close the file without a word.
      ASSERT_TRUE(file.flush()) << "could not write " << path;
    } else {
      // The new file is written next to the old one, in the same folder, so the rename does not
      // cross file systems.
      std::string const next = path + ".next";
      {
        // The inner block closes the stream before the rename, so the complete file appears under
        // the final name in one step.
        std::ofstream file(next, std::ios::binary | std::ios::trunc);
        file << contents;
        ASSERT_TRUE(file.flush()) << "could not write " << next;
      }
      ASSERT_EQ(std::rename(next.c_str(), path.c_str()), 0) << "could not rename " << next << " to " << path;
    }
  }

  // Must stay above path, whose initializer reads it: members are initialized in the order of
  // their declaration.
  TemporaryFolder folder{"corvanta-trust"};
  std::string const path = (folder.path() / "ca.pem").string();
};

TEST_P(TrustFileRewritten, ChangesWhomTheNextRequestTrusts) {
  auto const& certificates = TestCertificates::ForRun();
  std::string trusted = ReadFile(certificates.TrustedCaFile());
  std::string other = ReadFile(certificates.UntrustedCaFile());
  // An unreadable certificate file would show up as an empty string here. Stopping now keeps it
  // from being taken for a trust failure later.
  ASSERT_FALSE(trusted.empty());
  ASSERT_FALSE(other.empty());
  // Of the same size, so that only the contents tell the two files apart (text after a
  // PEM block is no part of it).
  auto const size = std::max(trusted.size(), other.size());
  // The shorter text is padded with newlines: at 1200 and 1300 bytes, both would become 1300. A
  // cache that compares sizes could then not tell them apart.
  trusted.resize(size, '\n');
  other.resize(size, '\n');
  server.Respond("/", Reply(200, {}, "trusted"));

  struct Step {
    char const* what;
    // A reference to the strings above, so the steps share them and those strings must outlive the
    // array.
    std::string const& contents;
    bool trustedAfter;
  };
  std::string const empty;
  // Each step expects the opposite of the one before, so a store kept from the previous request
  // gives the wrong answer at once. Returning to the first authority also shows that a refusal
  // does not stick, and the empty file that removing the certificates removes the trust.
  Step const steps[] = {{"the run's authority", trusted, true},
                        {"another authority", other, false},
                        {"the run's authority again", trusted, true},
                        {"nothing", empty, false},
                        {"the run's authority once more", trusted, true}};
  for (auto const& step : steps) {
    SCOPED_TRACE(std::string("SSL_CERT_FILE holds ") + step.what);
    // An ASSERT inside Write leaves Write alone. This wrapper ends the test as well, so that no
    // request is judged against a file that was not written.
    ASSERT_NO_FATAL_FAILURE(Write(step.contents));
    ExpectTrusted(Fetch("/"), step.trustedAfter);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, TrustFileRewritten,
                         ::testing::Values(RewriteCase{"InPlace", Rewrite::InPlace},
                                           RewriteCase{"ByRename", Rewrite::ByRename}),
                         [](auto const& test) { return std::string(test.param.name); });

TEST_F(WebTest, AChangedCertificateFolderPathIsSeenByTheNextRequest) {
  auto const& certificates = TestCertificates::ForRun();
  TemporaryFolder emptyFolder{"corvanta-trust-dir"};
  // Takes the certificate file out of play. If it still named the run's authority, the step with
  // the empty folder would be trusted as well.
  caFile.Set(std::nullopt);
  server.Respond("/", Reply(200, {}, "trusted"));

  struct Step {
    char const* what;
    std::string directory;
    bool trustedAfter;
  };
  // Here the variable's value changes and the folders stay as they are, the reverse of the
  // rewritten file. The last step goes back to the first path, so a refusal remembered from the
  // empty folder would be noticed.
  Step const steps[] = {{"the run's authority", certificates.TrustedCaDirectory(), true},
                        {"no certificate", emptyFolder.path().string(), false},
                        {"the run's authority again", certificates.TrustedCaDirectory(), true}};
  for (auto const& step : steps) {
    SCOPED_TRACE(std::string("SSL_CERT_DIR names a folder of ") + step.what);
    // Set before Fetch because the variables are read when a request starts.
    caDirectory.Set(step.directory);
    ExpectTrusted(Fetch("/"), step.trustedAfter);
  }
}

}  // namespace
