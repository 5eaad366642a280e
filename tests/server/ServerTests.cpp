// The catalogue server as its clients see it: the built binary, over HTTPS, asked with curl.

#include <gtest/gtest.h>
#include <signal.h>
#include <simdjson.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ServerProcess.h"

namespace corvanta_test {
namespace {

std::string Minified(std::string_view json) {
  simdjson::dom::parser parser;
  simdjson::dom::element element;
  if (parser.parse(json.data(), json.size()).get(element)) return "(not JSON: " + std::string(json) + ")";
  return simdjson::minify(element);
}

// Every error answer is a small JSON object with an "error" text.
::testing::AssertionResult IsJsonError(ServerProcess::Answer const& answer) {
  if (answer.contentType != "application/json; charset=utf-8") {
    return ::testing::AssertionFailure() << "content type \"" << answer.contentType << "\"";
  }
  simdjson::dom::parser parser;
  simdjson::dom::element element;
  std::string_view text;
  if (parser.parse(answer.body).get(element) || element["error"].get(text) || text.empty()) {
    return ::testing::AssertionFailure() << "body is not {\"error\": \"...\"}: " << answer.body;
  }
  return ::testing::AssertionSuccess();
}

class SampleServer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server = std::make_unique<ServerProcess>(BuiltDataFolder()); }
  static void TearDownTestSuite() {
    if (server) {
      EXPECT_EQ(server->Stop(SIGTERM), 0) << server->Log();
    }
    server.reset();
  }
  void SetUp() override { ASSERT_NE(server, nullptr) << "the sample server did not start"; }

  static std::string SampleDocument() { return ReadFile(BuiltDataFolder() / "apps.json"); }

  static std::unique_ptr<ServerProcess> server;
};

std::unique_ptr<ServerProcess> SampleServer::server;

TEST_F(SampleServer, ServesTheCatalogueDocumentByteForByte) {
  auto answer = server->Fetch("/api/apps");
  ASSERT_EQ(answer.curlStatus, 0) << answer.curlError;
  EXPECT_EQ(answer.httpStatus, 200);
  EXPECT_EQ(answer.contentType, "application/json; charset=utf-8");
  EXPECT_EQ(answer.body, SampleDocument());
}

TEST_F(SampleServer, AnswersEveryRecordByItsIdWithTheSameFields) {
  std::string const document = SampleDocument();
  simdjson::dom::parser parser;
  simdjson::dom::array entries;
  ASSERT_FALSE(parser.parse(document).get(entries));
  for (simdjson::dom::element entry : entries) {
    std::int64_t id = 0;
    ASSERT_FALSE(entry["id"].get(id));
    auto answer = server->Fetch("/api/app/" + std::to_string(id));
    ASSERT_EQ(answer.curlStatus, 0) << answer.curlError;
    EXPECT_EQ(answer.httpStatus, 200) << "id " << id;
    EXPECT_EQ(answer.contentType, "application/json; charset=utf-8");
    EXPECT_EQ(Minified(answer.body), simdjson::minify(entry)) << "id " << id;
  }
}

TEST_F(SampleServer, ServesEveryIconTheCatalogueNames) {
  std::string const document = SampleDocument();
  simdjson::dom::parser parser;
  simdjson::dom::array entries;
  ASSERT_FALSE(parser.parse(document).get(entries));
  for (simdjson::dom::element entry : entries) {
    std::string_view icon;
    if (entry["icon"].get(icon)) continue;  // null
    auto answer = server->Fetch("/app_icons/" + std::string(icon));
    EXPECT_EQ(answer.httpStatus, 200) << icon;
    EXPECT_EQ(answer.contentType, "image/svg+xml") << icon;
    EXPECT_EQ(answer.body, ReadFile(BuiltDataFolder() / "app_icons" / icon)) << icon;
  }
}

// The certificate names both loopback spellings, and curl checks the host name against it.
TEST_F(SampleServer, VerifiesForLocalhostAndTheLoopbackAddress) {
  for (char const* host : {"localhost", "127.0.0.1"}) {
    auto answer = server->Fetch("/api/apps", {}, host);
    EXPECT_EQ(answer.curlStatus, 0) << host << ": " << answer.curlError;
    EXPECT_EQ(answer.httpStatus, 200) << host;
  }
}

TEST_F(SampleServer, IsRefusedByAClientThatTrustsAnotherAuthority) {
  TemporaryFolder other;
  ASSERT_EQ(
      ChildProcess::Run({"bash", (ServerSourceFolder() / "make-certs.sh").string(), other.path().string()}).status, 0);
  auto answer = server->Fetch("/api/apps", {}, "localhost", other.path() / "ca.pem");
  EXPECT_EQ(answer.curlStatus, 60) << "curl's code for a peer certificate it cannot verify; " << answer.curlError;
  EXPECT_EQ(answer.httpStatus, 0);
}

TEST_F(SampleServer, QuietWritesNoLineForARequest) {
  ASSERT_EQ(server->Fetch("/api/apps").httpStatus, 200);
  ASSERT_EQ(server->Fetch("/api/app/424242").httpStatus, 404);
  EXPECT_EQ(server->Log(), "");
}

struct RefusalCase {
  char const* name;
  char const* target;
  std::vector<std::string> curlArguments;
  int status;
};

void PrintTo(RefusalCase const& c, std::ostream* os) { *os << c.name; }

class SampleServerRefuses : public SampleServer, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(SampleServerRefuses, WithItsStatusAndAJsonError) {
  auto const& c = GetParam();
  auto answer = server->Fetch(c.target, c.curlArguments);
  ASSERT_EQ(answer.curlStatus, 0) << answer.curlError;
  EXPECT_EQ(answer.httpStatus, c.status);
  EXPECT_TRUE(IsJsonError(answer));
  if (c.status == 405) {
    EXPECT_NE(answer.headers.find("Allow: GET, HEAD\r\n"), std::string::npos) << answer.headers;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Requests, SampleServerRefuses,
    ::testing::Values(
        RefusalCase{"UnknownId", "/api/app/424242", {}, 404}, RefusalCase{"UnknownNegativeId", "/api/app/-3", {}, 404},
        RefusalCase{"EmptyId", "/api/app/", {}, 404}, RefusalCase{"WordId", "/api/app/one", {}, 404},
        RefusalCase{"FractionId", "/api/app/1.0", {}, 404}, RefusalCase{"PlusSignId", "/api/app/+1", {}, 404},
        RefusalCase{"SpaceBeforeId", "/api/app/%201", {}, 404}, RefusalCase{"TrailingGarbage", "/api/app/1x", {}, 404},
        RefusalCase{"IdWithAPathAfterIt", "/api/app/1/2", {}, 404},
        RefusalCase{"IdBeyondSixtyFourBits", "/api/app/99999999999999999999", {}, 404},
        RefusalCase{"MissingIcon", "/app_icons/missing.svg", {}, 404},
        RefusalCase{"MissingPackage", "/appx/missing-1.0.0.appx", {}, 404},
        RefusalCase{"EncodedSlashTraversal", "/app_icons/..%2f..%2fapps.json", {}, 404},
        RefusalCase{"EncodedDotsTraversal", "/app_icons/%2e%2e%2fapps.json", {}, 404},
        RefusalCase{"BackslashTraversal", "/app_icons/..%5c..%5capps.json", {}, 404},
        RefusalCase{"PlainTraversal", "/appx/../apps.json", {}, 404},
        RefusalCase{"ParentFolderItself", "/appx/..", {}, 404},
        RefusalCase{"AbsolutePath", "/app_icons/%2fetc%2fpasswd", {}, 404},
        RefusalCase{"HiddenName", "/app_icons/.hidden", {}, 404},
        RefusalCase{"NulInName", "/app_icons/slovar.svg%00.png", {}, 404},
        RefusalCase{"TheDataFileByItsOwnPath", "/apps.json", {}, 404},
        RefusalCase{"UnknownPath", "/api/apps/extra", {}, 404}, RefusalCase{"Root", "/", {}, 404},
        RefusalCase{"Post", "/api/apps", {"--request", "POST", "--data", "{\"id\":99}"}, 405},
        RefusalCase{"Put", "/api/app/1", {"--request", "PUT", "--data", "{}"}, 405},
        RefusalCase{"Patch", "/api/app/1", {"--request", "PATCH", "--data", "{}"}, 405},
        RefusalCase{"Delete", "/api/app/1", {"--request", "DELETE"}, 405},
        RefusalCase{"Options", "/api/apps", {"--request", "OPTIONS"}, 405},
        RefusalCase{"Trace", "/api/apps", {"--request", "TRACE"}, 405}),
    [](auto const& tested) { return std::string(tested.param.name); });

// A server of its own on a data folder made for the case: ids at the edges, a record with
// escapes and nested values, and files in app_icons/ that must not be served.
class CraftedServer : public ::testing::Test {
 protected:
  static constexpr char kDocument[] =
      "[{\"id\": -7, \"name\": \"Minus \\\"seven\\\"\\n\", \"author\": null, \"nested\": [1, 2.5, {\"a\": true}]},\n"
      " {\"id\": 0, \"name\": \"zero\", \"description\": \"caf\\u00e9 \\ud83c\\udf19\"},\n"
      " {\"id\": 9007199254740993, \"name\": \"beyond a double's integers\"},\n"
      " {\"id\": -9223372036854775808, \"name\": \"the least\"}]\n";

  static void SetUpTestSuite() {
    data = std::make_unique<TemporaryFolder>();
    auto const& root = data->path();
    WriteFile(root / "apps.json", kDocument);
    WriteFile(root / "app_icons" / "plain.svg", "<svg/>");
    WriteFile(root / "app_icons" / ".hidden", "secret");
    std::filesystem::create_symlink("../apps.json", root / "app_icons" / "link.svg");
    std::filesystem::create_directories(root / "app_icons" / "folder.svg");
    ASSERT_EQ(::mkfifo((root / "app_icons" / "pipe.svg").c_str(), 0600), 0);
    WriteFile(root / "appx" / "notes-1.2.0.appx", std::string("PK\x03\x04\0\0binary", 12));
    server = std::make_unique<ServerProcess>(root);
  }
  static void TearDownTestSuite() {
    if (server) {
      EXPECT_EQ(server->Stop(SIGTERM), 0) << server->Log();
    }
    server.reset();
    data.reset();
  }

  void SetUp() override { ASSERT_NE(server, nullptr) << "the server on the crafted data did not start"; }

  static std::string Record(std::size_t index) {
    simdjson::dom::parser parser;
    simdjson::dom::array entries;
    if (parser.parse(kDocument, sizeof kDocument - 1).get(entries)) return "(the document does not parse)";
    return simdjson::minify(entries.at(index).value());
  }

  static std::unique_ptr<TemporaryFolder> data;
  static std::unique_ptr<ServerProcess> server;
};

std::unique_ptr<TemporaryFolder> CraftedServer::data;
std::unique_ptr<ServerProcess> CraftedServer::server;

TEST_F(CraftedServer, FindsIdsAtTheEdgesAndWritesTheirRecordsFaithfully) {
  struct Case {
    char const* target;
    std::size_t record;
  };
  for (auto const& c : {Case{"/api/app/-7", 0}, Case{"/api/app/0", 1}, Case{"/api/app/-0", 1}, Case{"/api/app/%2D7", 0},
                        Case{"/api/app/9007199254740993", 2}, Case{"/api/app/-9223372036854775808", 3}}) {
    auto answer = server->Fetch(c.target);
    EXPECT_EQ(answer.httpStatus, 200) << c.target;
    EXPECT_EQ(Minified(answer.body), Record(c.record)) << c.target;
  }
}

TEST_F(CraftedServer, DoesNotConfuseNeighboursOfAnId) {
  for (char const* target : {"/api/app/9007199254740992", "/api/app/7", "/api/app/9223372036854775808"}) {
    auto answer = server->Fetch(target);
    EXPECT_EQ(answer.httpStatus, 404) << target;
    EXPECT_TRUE(IsJsonError(answer)) << target;
  }
}

TEST_F(CraftedServer, ServesOnlyRegularFilesWithPlainNames) {
  EXPECT_EQ(server->Fetch("/app_icons/plain.svg").httpStatus, 200);
  for (char const* target : {"/app_icons/.hidden", "/app_icons/link.svg", "/app_icons/folder.svg",
                             "/app_icons/pipe.svg", "/app_icons/folder.svg/"}) {
    auto answer = server->Fetch(target);
    EXPECT_EQ(answer.httpStatus, 404) << target;
    EXPECT_TRUE(IsJsonError(answer)) << target;
  }
}

TEST_F(CraftedServer, ServesPackagesAsTheyAreWithTheirType) {
  auto answer = server->Fetch("/appx/notes-1.2.0.appx");
  EXPECT_EQ(answer.httpStatus, 200);
  EXPECT_EQ(answer.contentType, "application/vnd.ms-appx");
  EXPECT_EQ(answer.body, std::string("PK\x03\x04\0\0binary", 12));
}

TEST_F(CraftedServer, ServesAFileAddedAfterTheStart) {
  EXPECT_EQ(server->Fetch("/appx/later-2.0.0.appx").httpStatus, 404);
  WriteFile(data->path() / "appx" / "later-2.0.0.appx", "package");
  auto answer = server->Fetch("/appx/later-2.0.0.appx");
  EXPECT_EQ(answer.httpStatus, 200);
  EXPECT_EQ(answer.body, "package");
}

class StopSignal : public ::testing::TestWithParam<int> {};

// Also the request log, which only a server without --quiet writes.
TEST_P(StopSignal, EndsTheServerWithStatusZeroAfterLoggingItsRequests) {
  ServerProcess server(BuiltDataFolder(), {});
  ASSERT_EQ(server.Fetch("/api/apps").httpStatus, 200);
  ASSERT_EQ(server.Fetch("/app_icons/%1b%5b31m%c2%9b").httpStatus, 404);
  ASSERT_EQ(server.Fetch("/api/apps", {"--request", "POST", "--data", "x"}).httpStatus, 405);
  EXPECT_EQ(server.Stop(GetParam()), 0) << server.Log();
  std::string const log = server.Log();
  EXPECT_NE(log.find("\nGET /api/apps 200\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\nGET /app_icons/\\x1b[31m\\u009b 404\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\nPOST /api/apps 405\n"), std::string::npos) << log;
  EXPECT_EQ(log.find('\x1b'), std::string::npos) << "a control character reached the log";
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignal, ::testing::Values(SIGINT, SIGTERM),
                         [](auto const& tested) { return tested.param == SIGINT ? "Interrupt" : "Terminate"; });

// A server that has stopped answering some routes, for trying a client's patience: what
// --stall names is accepted and left waiting, the rest is served, and a stop ends it all.
TEST(StalledServer, LeavesItsRoutesUnansweredServesTheRestAndStillStopsAtOnce) {
  // Both forms of the option, repeated; the second path's dot is no pattern.
  ServerProcess server(BuiltDataFolder(), {"--stall", "/api/apps", "--stall=/app_icons/cafe-notizen.svg"});
  auto const waitingFor = [&server](std::string const& target) {
    return std::async(std::launch::async, [&server, target] { return server.Fetch(target); });
  };
  auto stalledList = waitingFor("/api/apps");
  auto stalledIcon = waitingFor("/app_icons/cafe-notizen.svg");
  auto const logShows = [&server](std::string const& line) {
    for (int tries = 0; tries < 300; ++tries) {
      if (server.Log().find(line) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  };
  ASSERT_TRUE(logShows("GET /api/apps: stalled, no answer will be sent\n")) << server.Log();
  ASSERT_TRUE(logShows("GET /app_icons/cafe-notizen.svg: stalled, no answer will be sent\n")) << server.Log();

  EXPECT_EQ(server.Fetch("/api/app/1").httpStatus, 200) << "another route of the same service";
  EXPECT_EQ(server.Fetch("/app_icons/alesund-weather.svg").httpStatus, 200) << "another file of the same folder";
  EXPECT_EQ(server.Fetch("/app_icons/cafe-notizenXsvg").httpStatus, 404)
      << "a path the stalled one matches as a pattern";
  EXPECT_EQ(server.Fetch("/api/apps", {"--request", "POST", "--data", "x"}).httpStatus, 405)
      << "another method on the stalled path";
  EXPECT_NE(stalledList.wait_for(std::chrono::seconds(0)), std::future_status::ready) << "the list was answered";
  EXPECT_NE(stalledIcon.wait_for(std::chrono::seconds(0)), std::future_status::ready) << "the icon was answered";

  // Far less than the requests' own time limit (curl's 30 seconds): the stop must not
  // wait for the stalled requests.
  EXPECT_EQ(server.Stop(SIGTERM, std::chrono::seconds(15)), 0) << server.Log();
  for (auto* stalled : {&stalledList, &stalledIcon}) {
    auto const answer = stalled->get();
    EXPECT_NE(answer.curlStatus, 28) << "the request waited out its time limit: " << answer.curlError;
    EXPECT_TRUE(answer.httpStatus == 0 || answer.httpStatus == 503) << "answered " << answer.httpStatus;
  }
}

TEST(ServerStart, FailsClearlyWhenThePortIsTaken) {
  ServerProcess first(BuiltDataFolder());
  auto const& certs = ServerProcess::Certificates();
  auto second = ChildProcess::Run({ServerBinary().string(), "--data", BuiltDataFolder().string(), "--cert",
                                   (certs / "server.pem").string(), "--key", (certs / "server.key").string(), "--port",
                                   std::to_string(first.Port())});
  EXPECT_EQ(second.status, 1);
  EXPECT_NE(
      second.err.find("cannot listen on 127.0.0.1:" + std::to_string(first.Port()) + ": the port is already in use"),
      std::string::npos)
      << second.err;
  EXPECT_EQ(first.Fetch("/api/apps").httpStatus, 200) << "the first server must go on serving";
  EXPECT_EQ(first.Stop(SIGTERM), 0);
}

struct StartCase {
  char const* name;
  char const* document;  // apps.json; null for none
  std::vector<std::string> arguments;
  int status;
  char const* message;
};

void PrintTo(StartCase const& c, std::ostream* os) { *os << c.name; }

class ServerStartFails : public ::testing::TestWithParam<StartCase> {};

TEST_P(ServerStartFails, WithAMessageThatNamesTheFault) {
  auto const& c = GetParam();
  TemporaryFolder data;
  if (c.document != nullptr) WriteFile(data.path() / "apps.json", c.document);
  auto const& certs = ServerProcess::Certificates();
  std::vector<std::string> argv{ServerBinary().string(), "--data", data.path().string(), "--port", "0"};
  bool const customKeys = std::find(c.arguments.begin(), c.arguments.end(), "--cert") != c.arguments.end();
  if (!customKeys) {
    argv.insert(argv.end(), {"--cert", (certs / "server.pem").string(), "--key", (certs / "server.key").string()});
  }
  for (auto argument : c.arguments) {
    if (argument.starts_with("CERTS/")) argument = (certs / argument.substr(6)).string();
    argv.push_back(argument);
  }
  auto run = ChildProcess::Run(argv);
  EXPECT_EQ(run.status, c.status) << run.err;
  EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ServerStartFails,
    ::testing::Values(
        StartCase{"NoCatalogue", nullptr, {}, 1, "apps.json: it is missing or not readable"},
        StartCase{"NotJson", "[{\"id\": 1,", {}, 1, "apps.json is not valid JSON"},
        StartCase{"NotAnArray", "{\"id\": 1}", {}, 1, "must hold a JSON array of applications"},
        StartCase{"EntryNotAnObject", "[{\"id\": 1}, 2]", {}, 1, "entry 2 is not a JSON object"},
        StartCase{"EntryWithoutId", "[{\"name\": \"x\"}]", {}, 1, "entry 1 has no integer \"id\""},
        StartCase{"TextId", "[{\"id\": \"1\"}]", {}, 1, "entry 1 has no integer \"id\""},
        StartCase{"FractionId", "[{\"id\": 1.5}]", {}, 1, "entry 1 has no integer \"id\""},
        StartCase{"RepeatedId",
                  "[{\"id\": 4}, {\"id\": 5}, {\"id\": 4}]",
                  {},
                  1,
                  "entry 3 repeats the id 4 of an earlier entry"},
        StartCase{"KeyOfAnotherCertificate",
                  "[]",
                  {"--cert", "CERTS/ca.pem", "--key", "CERTS/server.key"},
                  1,
                  "cannot use the certificate"},
        StartCase{"MissingCertificate",
                  "[]",
                  {"--cert", "CERTS/none.pem", "--key", "CERTS/server.key"},
                  1,
                  "cannot read the certificate"},
        StartCase{"UnknownOption", "[]", {"--verbose"}, 2, "unknown option \"--verbose\""},
        StartCase{"PortOutOfRange", "[]", {"--port", "65536"}, 2, "--port must be a number from 0 to 65535"},
        StartCase{"OptionWithoutValue", "[]", {"--ready-file"}, 2, "option --ready-file needs a value"},
        StartCase{"StallOfARelativePath",
                  "[]",
                  {"--stall", "/api/apps", "--stall", "api/app/1"},
                  2,
                  "--stall takes a path that starts with \"/\", such as /api/apps, not \"api/app/1\""},
        StartCase{"StallOfAnEmptyPath", "[]", {"--stall="}, 2, "option --stall needs a value that is not empty"}),
    [](auto const& tested) { return std::string(tested.param.name); });

TEST(ServerStart, RequiresTheDataAndTheCertificateFolders) {
  for (auto const& [argv, message] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{ServerBinary().string(), "--cert", "c", "--key", "k"}, "--data is required"},
           {{ServerBinary().string(), "--data", "d", "--key", "k"}, "--cert is required"},
           {{ServerBinary().string(), "--data", "d", "--cert", "c"}, "--key is required"}}) {
    auto run = ChildProcess::Run(argv);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace corvanta_test
