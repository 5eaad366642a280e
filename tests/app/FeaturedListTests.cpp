// The featured list: a press of the load button, against an HTTPS catalogue server.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/foundation/Strings.h"
#include "platform/web/HttpRuntime.h"
#include "platform/web/HttpTestSettings.h"
#include "platform/xaml/ListView.h"
#include "support/CatalogueFixture.h"
#include "support/CatalogueTestNames.h"

namespace corvanta_test {
namespace {

using ::testing::IsEmpty;

// Ids run from 1 to 3 in array order, so the listed names alone show whether the order was kept;
// the remaining fields are whatever RecordJson fills in by default.
std::string ThreeRecords() {
  return "[" + RecordJson(1, "Alpha") + "," + RecordJson(2, "Beta") + "," + RecordJson(3, "Gamma") + "]";
}

class FeaturedListTest : public CatalogueTest {};

// Follows one good reply the whole way: press, request, decoded records, drawn screen. The waits
// matter, since the load goes on after the press has returned.
TEST_F(FeaturedListTest, APressListsTheCatalogueInTheServersOrderAsTheDecodedRecords) {
  server->Respond("/api/apps", JsonReply(ThreeRecords()));
  StartWithServer();
  PressLoad();
  ASSERT_TRUE(WaitUntilRequestsEnd());

  EXPECT_THAT(ListedNames(), ElementsAre("Alpha", "Beta", "Gamma"));
  auto apps = ListedApps();
  // An assertion, not an expectation: the lines below index into apps and must not run on a
  // shorter list.
  ASSERT_EQ(apps.size(), 3u);
  // The middle record is looked at field by field. Its values name Beta, so fields taken from a
  // neighbouring entry would show.
  EXPECT_EQ(apps[1]->id, 2);
  EXPECT_EQ(apps[1]->author, "Ada Works");
  EXPECT_EQ(apps[1]->description, "About Beta");
  EXPECT_EQ(apps[1]->downloadurl, "Beta.appx");
  EXPECT_EQ(apps[1]->downloads, 20);
  EXPECT_EQ(apps[1]->capabilities, "internetClient");
  EXPECT_TRUE(host.UnhandledErrors().empty());

  auto requests = server->Requests();
  // One press makes one request; a second entry in the log would betray a repeated load.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/api/apps");
  EXPECT_EQ(impl::OpenHttpClientCount(), 0u);

  // Each entry is drawn from the item template.
  auto screen = host.ScreenDump();
  EXPECT_THAT(screen, HasSubstr("Alpha"));
  EXPECT_THAT(screen, HasSubstr("Ada Works"));
  // The reply carries an icon without a server address; the drawn one is complete, so the
  // rewriting took place before the template was filled.
  EXPECT_THAT(screen, HasSubstr(ServerUri() + "/app_icons/icon.png"));
  EXPECT_THAT(screen, HasSubstr("Install"));
}

TEST_F(FeaturedListTest, APressEmptiesTheListAtOnceBeforeTheReplyArrives) {
  server->Respond("/api/apps", JsonReply(ThreeRecords()));
  StartWithServer();
  PressLoad();
  ASSERT_TRUE(WaitUntilRequestsEnd());
  // The list has to be full first, or finding it empty after the second press would prove nothing.
  ASSERT_EQ(ListedApps().size(), 3u);

  // The records are the same as before, but two seconds late, which leaves time to look at the
  // list while the request is under way.
  server->Respond("/api/apps", JsonReply(ThreeRecords()).Delayed(std::chrono::seconds(2)));
  PressLoad();
  // The press has returned and the reply is still on its way: the list is already empty,
  // and the UI thread runs other work meanwhile.
  EXPECT_TRUE(host.RunOnUi([] { return true; }));
  EXPECT_THAT(ListedApps(), IsEmpty());
  // One open client shows that the load is still in progress, so the empty list above is not the
  // result of a load that has already ended.
  EXPECT_EQ(impl::OpenHttpClientCount(), 1u);
  ASSERT_TRUE(WaitUntilRequestsEnd());
  EXPECT_EQ(ListedApps().size(), 3u);
}

struct StatusCase {
  int status;
  // Also chooses the reply: three good records when true, a body that cannot be read when false.
  bool lists;
};

class StatusTest : public CatalogueTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(StatusTest, OnlyASuccessIsListedAndAnyOtherStatusEndsSilently) {
  // A body that fails if it is ever read as text (unknown character set): outside
  // 200..299 it must not be read at all.
  auto const body = GetParam().lists ? ThreeRecords() : std::string("not even JSON");
  auto const type = GetParam().lists ? "application/json" : "application/json; charset=no-such-charset";
  server->Respond("/api/apps", Reply(GetParam().status, {{"Content-Type", type}}, body));
  StartWithServer();
  PressLoad();
  ASSERT_TRUE(WaitUntilRequestsEnd());
  // The empty list alone cannot tell a skipped body from one that failed to decode; the error
  // check that follows can.
  EXPECT_EQ(ListedApps().size(), GetParam().lists ? 3u : 0u);
  // The message after << is evaluated only when the expectation fails, that is, when there is an
  // error for front() to return.
  EXPECT_TRUE(host.UnhandledErrors().empty()) << host.UnhandledErrors().front().message;
  EXPECT_EQ(server->Requests().size(), 1u) << "no retry";
}

// 200 and 299 are the two ends of the range that lists, and 300 is the first status beyond it. The
// others sample redirection, client errors and server errors.
INSTANTIATE_TEST_SUITE_P(Statuses, StatusTest,
                         ::testing::Values(StatusCase{200, true}, StatusCase{299, true}, StatusCase{300, false},
                                           StatusCase{304, false}, StatusCase{404, false}, StatusCase{500, false}),
                         [](auto const& param) { return "Status" + winrt::to_hstring(param.param.status); });

struct BodyCase {
  std::string name;
  std::string body;
  // May be filled even though an error is expected: entries ahead of the failing one can stay in
  // the list.
  std::vector<std::string> listed;
  std::string error;  // empty: no error
};

class BodyTest : public CatalogueTest, public ::testing::WithParamInterface<BodyCase> {};

// Runs one body through a complete load. The names are compared before the branch, so they are
// checked for failing bodies as well as good ones.
TEST_P(BodyTest, IsListedOnlyWhenItDecodesCompletely) {
  auto const& c = GetParam();
  server->Respond("/api/apps", JsonReply(c.body));
  StartWithServer();
  PressLoad();
  ASSERT_TRUE(WaitUntilRequestsEnd());
  EXPECT_EQ(ListedNames(), c.listed);
  auto errors = host.UnhandledErrors();
  if (c.error.empty()) {
    EXPECT_TRUE(errors.empty()) << errors.front().message;
  } else {
    ASSERT_EQ(errors.size(), 1u);
    // Compares a fragment, so a case fixes the cause or the entry number without tying the test to
    // the full wording.
    EXPECT_THAT(errors[0].message, HasSubstr(c.error));
    EXPECT_TRUE(host.IsRunning()) << "the application goes on";
    EXPECT_THAT(host.ScreenDump(), HasSubstr(c.error));
  }
  EXPECT_EQ(impl::OpenHttpClientCount(), 0u) << "the client is disposed on every path";
}

// Compare the last two cases. The number 5 as entry 2 leaves nothing listed, although entry 1 is
// good: the decoding fails as a whole. The null as entry 3 leaves Alpha and Beta listed: it passes
// the decoding and stops the load only while the list is being filled. Entries are counted from 1
// in the messages.
INSTANTIATE_TEST_SUITE_P(
    Bodies, BodyTest,
    ::testing::Values(BodyCase{"EmptyArray", "[]", {}, ""},
                      BodyCase{"ThreeRecords", ThreeRecords(), {"Alpha", "Beta", "Gamma"}, ""},
                      BodyCase{"Null", "null", {}, "no list"}, BodyCase{"Empty", "", {}, "no list"},
                      BodyCase{"WhiteSpace", " \r\n\t ", {}, "no list"},
                      BodyCase{"Object", RecordJson(1, "Alpha"), {}, "list was expected"},
                      BodyCase{"SecondArray", "[" + RecordJson(1, "Alpha") + "][]", {}, "not valid"},
                      BodyCase{"StrayCharacters", "[" + RecordJson(1, "Alpha") + "] x", {}, "not valid"},
                      BodyCase{"ElementNotAnObject", "[" + RecordJson(1, "Alpha") + ", 5]", {}, "entry 2"},
                      BodyCase{"NullThirdElement",
                               "[" + RecordJson(1, "Alpha") + "," + RecordJson(2, "Beta") + ",null," +
                                   RecordJson(4, "Delta") + "]",
                               {"Alpha", "Beta"},
                               "entry 3"}),
    [](auto const& param) { return param.param.name; });

struct FieldCase {
  std::string name;
  std::string record;
  bool decodes;
  // Called only when decodes is true. The failing cases pass nullptr, and calling an empty
  // std::function would throw.
  std::function<void(Corvanta::CorvaApp const&)> check;
};

class FieldTest : public CatalogueTest, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(FieldTest, FollowsTheReadersRules) {
  auto const& c = GetParam();
  // The record is the sole element of a valid array, so a failure can come only from the record
  // itself.
  server->Respond("/api/apps", JsonReply("[" + c.record + "]"));
  StartWithServer();
  PressLoad();
  ASSERT_TRUE(WaitUntilRequestsEnd());
  auto apps = ListedApps();
  if (!c.decodes) {
    EXPECT_THAT(apps, IsEmpty());
    EXPECT_EQ(host.UnhandledErrors().size(), 1u);
    // Leaves before apps[0] and check are used; a failing case has neither.
    return;
  }
  ASSERT_EQ(apps.size(), 1u);
  EXPECT_TRUE(host.UnhandledErrors().empty()) << host.UnhandledErrors().front().message;
  c.check(*apps[0]);
}

// The integer cases sit on the borders of a signed 32-bit number: 2147483647 and -2147483648 are
// accepted, while 2147483648 and -2147483649, one step further out, fail. Quoted numbers,
// fractions and null are refused for an integer, whereas null is accepted for a text.
INSTANTIATE_TEST_SUITE_P(
    Fields, FieldTest,
    ::testing::Values(FieldCase{"NullName", R"({"id":1,"name":null})", true,
                                [](Corvanta::CorvaApp const& app) { EXPECT_EQ(app.name, std::nullopt); }},
                      FieldCase{"MissingKeys", R"({"name":"Solo"})", true,
                                [](Corvanta::CorvaApp const& app) {
                                  // Absent keys keep defaults that differ by type: a number
                                  // becomes 0, a text becomes nullopt and not an empty string.
                                  EXPECT_EQ(app.id, 0);
                                  EXPECT_EQ(app.downloads, 0);
                                  EXPECT_EQ(app.author, std::nullopt);
                                  EXPECT_EQ(app.name, "Solo");
                                }},
                      FieldCase{"UnknownKeys",
                                R"({"id":7,"rating":4.5,"tags":["a",{"b":null}],"Name":"Other","name":"Kept"})", true,
                                [](Corvanta::CorvaApp const& app) {
                                  EXPECT_EQ(app.id, 7);
                                  // The name comes last in the record, after a fraction, a nested
                                  // array and a key that differs only in its capital letter, so
                                  // the reader must have passed over them to get here.
                                  EXPECT_EQ(app.name, "Kept");
                                }},
                      FieldCase{"NameNotAText", R"({"id":1,"name":5})", false, nullptr},
                      FieldCase{"IdQuoted", R"({"id":"1"})", false, nullptr},
                      FieldCase{"IdFraction", R"({"id":1.5})", false, nullptr},
                      FieldCase{"IdNull", R"({"id":null})", false, nullptr},
                      FieldCase{"IdTooLarge", R"({"id":2147483648})", false, nullptr},
                      FieldCase{"DownloadsTooSmall", R"({"downloads":-2147483649})", false, nullptr},
                      FieldCase{"LargestIntegers", R"({"id":2147483647,"downloads":-2147483648})", true,
                                [](Corvanta::CorvaApp const& app) {
                                  EXPECT_EQ(app.id, 2147483647);
                                  // Written as a subtraction because 2147483648 does not fit an
                                  // int: the minus sign is applied after the literal has its type,
                                  // so -2147483648 would have a wider type.
                                  EXPECT_EQ(app.downloads, -2147483647 - 1);
                                }}),
    [](auto const& param) { return param.param.name; });

struct CharsetCase {
  std::string name;
  std::string contentType;
  std::string body;  // bytes of a list holding one record whose name is given
  // In UTF-8, whatever encoding the body uses; that is the form in which the decoded name is
  // compared.
  std::string expectedName;
  // Empty when the body can be read. Otherwise a part of the expected message, and expectedName is
  // not looked at.
  std::string error;
};

// The bytes go in unescaped, so a lone E9 or FF reaches the reader as it is. A quote or a
// backslash in them would change the JSON.
std::string OneNamedRecord(std::string const& nameBytes) { return "[{\"id\":1,\"name\":\"" + nameBytes + "\"}]"; }

// Puts a zero byte after each character, low byte first: "N" (4E) becomes 4E 00. This is right for
// ASCII input only, where the high byte is zero.
std::string Utf16LE(std::string const& ascii, bool bom) {
  std::string out = bom ? std::string("\xFF\xFE", 2) : std::string();
  for (char c : ascii) {
    out += c;
    out += '\0';
  }
  return out;
}

std::string Utf32LE(std::string const& ascii) {
  // The length is given because the mark holds two zero bytes, at which a plain C string would
  // end. Its first two bytes equal the UTF-16LE mark, so a reader that tested for the shorter mark
  // first would take this text for UTF-16.
  std::string out("\xFF\xFE\0\0", 4);
  for (char c : ascii) {
    out += c;
    out.append(3, '\0');
  }
  return out;
}

// The counterpart with the high byte first: "N" becomes 00 4E, after the mark FE FF.
std::string Utf16BE(std::string const& ascii) {
  std::string out("\xFE\xFF", 2);
  for (char c : ascii) {
    out += '\0';
    out += c;
  }
  return out;
}

class CharsetTest : public CatalogueTest, public ::testing::WithParamInterface<CharsetCase> {};

TEST_P(CharsetTest, TheBodyIsReadByItsCharacterSet) {
  auto const& c = GetParam();
  server->Respond("/api/apps", Reply(200, {{"Content-Type", c.contentType}}, c.body));
  StartWithServer();
  PressLoad();
  ASSERT_TRUE(WaitUntilRequestsEnd());
  // An unknown character set ends the load with an error that names it; there is no fallback to
  // UTF-8, although the body here would be readable that way.
  if (!c.error.empty()) {
    EXPECT_THAT(ListedApps(), IsEmpty());
    auto errors = host.UnhandledErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_THAT(errors[0].message, HasSubstr(c.error));
    return;
  }
  EXPECT_THAT(ListedNames(), ElementsAre(c.expectedName));
}

// Latin1 sends é as the single byte E9 and expects the UTF-8 pair C3 A9. UndecodableBytes sends
// FF, which no UTF-8 text contains, and expects the replacement character EF BF BD in its place,
// not an error. The literals around B are split because B is a hex digit and would otherwise be
// read as part of the escape.
INSTANTIATE_TEST_SUITE_P(
    Charsets, CharsetTest,
    ::testing::Values(
        CharsetCase{"DeclaredUtf8", "application/json; charset=utf-8", OneNamedRecord("Caf\xC3\xA9"), "Caf\xC3\xA9",
                    ""},
        CharsetCase{"QuotedCharset", "application/json; charset=\"UTF-8\"", OneNamedRecord("\xE6\x97\xA5\xE8\xA8\x98"),
                    "\xE6\x97\xA5\xE8\xA8\x98", ""},
        CharsetCase{"Latin1", "application/json; charset=ISO-8859-1", OneNamedRecord("Caf\xE9"), "Caf\xC3\xA9", ""},
        CharsetCase{"Utf16LEWithBom", "application/json; charset=utf-16", Utf16LE(OneNamedRecord("Notes"), true),
                    "Notes", ""},
        CharsetCase{"Utf32LEWithBomOnly", "application/json", Utf32LE(OneNamedRecord("Notes")), "Notes", ""},
        CharsetCase{"Utf16BEWithBomOnly", "application/json", Utf16BE(OneNamedRecord("Notes")), "Notes", ""},
        CharsetCase{"Utf8BomWithoutCharset", "application/json", "\xEF\xBB\xBF" + OneNamedRecord("Notes"), "Notes", ""},
        CharsetCase{"UndecodableBytes", "application/json",
                    OneNamedRecord("A\xFF"
                                   "B"),
                    "A\xEF\xBF\xBD"
                    "B",
                    ""},
        CharsetCase{"UnknownCharset", "application/json; charset=x-no-such-charset", OneNamedRecord("Notes"), "",
                    "x-no-such-charset"}),
    [](auto const& param) { return param.param.name; });

struct IconCase {
  std::string name;
  // The quotes belong to the value, which lets the Null case send a real null and not the text
  // "null".
  std::string icon;  // as JSON
  std::string location;
};

class IconTest : public CatalogueTest, public ::testing::WithParamInterface<IconCase> {};

TEST_P(IconTest, EveryIconIsRewrittenToItsLocationOnceEvenAcrossLoads) {
  server->Respond("/api/apps", JsonReply("[" + RecordJson(1, "Alpha", "Ada", GetParam().icon) + "]"));
  StartWithServer();
  // Loads the same reply twice. A prefix added again to an icon that already had one would make
  // the second press differ from the first.
  for (int press = 0; press < 2; ++press) {
    PressLoad();
    ASSERT_TRUE(WaitUntilRequestsEnd());
    auto apps = ListedApps();
    ASSERT_EQ(apps.size(), 1u);
    EXPECT_EQ(apps[0]->icon, ServerUri() + GetParam().location) << "press " << press + 1;
  }
}

// The location is plain joining, with no look at the icon's form: "/a.png" gives a double slash, a
// full URL is appended whole, and null leaves just the folder.
INSTANTIATE_TEST_SUITE_P(
    Icons, IconTest,
    ::testing::Values(IconCase{"FileName", "\"a.png\"", "/app_icons/a.png"}, IconCase{"Null", "null", "/app_icons/"},
                      IconCase{"LeadingSlash", "\"/a.png\"", "/app_icons//a.png"},
                      IconCase{"FullUrl", "\"https://cdn.example/a.png\"", "/app_icons/https://cdn.example/a.png"}),
    [](auto const& param) { return param.param.name; });

TEST_F(FeaturedListTest, ASecondLoadReplacesTheItemsWithNewRecords) {
  server->Respond("/api/apps", JsonReply(ThreeRecords()));
  StartWithServer();
  PressLoad();
  ASSERT_TRUE(WaitUntilRequestsEnd());
  auto first = ListedApps();
  PressLoad();
  ASSERT_TRUE(WaitUntilRequestsEnd());
  auto second = ListedApps();
  ASSERT_EQ(second.size(), 3u);
  // Both replies are identical, so equal contents would say nothing; it is the record objects
  // themselves that must differ between the loads.
  for (std::size_t i = 0; i < 3; ++i) EXPECT_NE(first[i], second[i]) << "entry " << i;
}

// A port on 127.0.0.1 that nothing listens on: bound by the system, then closed.
int ClosedPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // The braces leave the port at 0, which asks the system to choose a free one; getsockname then
  // writes the chosen port into this same structure.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  // Passed by pointer below: it tells getsockname how much room there is and receives the size
  // actually used.
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  // The port is stored in network byte order, so it is turned round before it goes into an address
  // text. The structure stays valid after the socket is closed.
  return ntohs(address.sin_port);
}

struct NetworkCase {
  std::string name;
  // Which certificate the server presents: a trusted one, an untrusted one, or one for another
  // name.
  HttpsFixture::Identity identity;
  std::optional<Reply> reply;  // nullopt: the route goes to a port nothing listens on
  // Passed to the application as it is; nullopt sets no limit for the case.
  std::optional<std::chrono::milliseconds> timeLimit;
  hresult code;
  std::string cause;
};

class NetworkFailureTest : public CatalogueTest, public ::testing::WithParamInterface<NetworkCase> {};

TEST_P(NetworkFailureTest, LeavesTheListEmptyShowsWhyAndTheApplicationGoesOn) {
  auto const& c = GetParam();
  // Exchanged before the options are built and the application starts. The second exchange,
  // further down, happens while it runs and therefore has to set the route by hand.
  server = std::make_unique<HttpsFixture>(c.identity);
  auto options = CatalogueOptions();
  if (c.reply) {
    server->Respond("/api/apps", *c.reply);
  } else {
    options.httpRoutes = {{CatalogueHostAndPort(), "127.0.0.1:" + winrt::to_hstring(ClosedPort())}};
  }
  options.httpTimeLimit = c.timeLimit;
  StartApp(options);
  PressLoad();
  ASSERT_TRUE(WaitUntilRequestsEnd());

  EXPECT_THAT(ListedApps(), IsEmpty());
  auto errors = host.UnhandledErrors();
  // A failed load reports once; a second error would mean the same failure surfaced twice.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].code, c.code) << errors[0].message;
  EXPECT_THAT(errors[0].message, HasSubstr(CatalogueHostAndPort()));
  EXPECT_THAT(errors[0].message, HasSubstr(c.cause));
  EXPECT_THAT(host.ScreenDump(), HasSubstr(c.cause)) << "the banner says why";
  EXPECT_EQ(impl::OpenHttpClientCount(), 0u);

  // It goes on: the next press works as ever once the server answers.
  server = std::make_unique<HttpsFixture>();
  server->Respond("/api/apps", JsonReply(ThreeRecords()));
  // The new server has an address of its own, and without this the route would still lead to the
  // old one.
  impl::HttpTestSettings::SetRoute(CatalogueHostAndPort(), server->HostAndPort());
  // Lifts the limit of the case: after TimeLimit, the 300 milliseconds would otherwise apply to
  // this load too.
  impl::HttpTestSettings::SetTimeLimit(std::chrono::seconds(30));
  PressLoad();
  ASSERT_TRUE(WaitUntilRequestsEnd());
  EXPECT_EQ(ListedApps().size(), 3u);
}

// The two certificate cases reply with "[]", which would list without an error, so the expected
// failure can come only from the certificate. In TimeLimit the reply is 5 seconds late against a
// limit of 300 milliseconds, a gap wide enough for a slow machine.
INSTANTIATE_TEST_SUITE_P(
    Failures, NetworkFailureTest,
    ::testing::Values(NetworkCase{"Refused", HttpsFixture::Identity::Trusted, std::nullopt, std::nullopt,
                                  WININET_E_CANNOT_CONNECT, "connection refused"},
                      NetworkCase{"UntrustedCertificate", HttpsFixture::Identity::Untrusted, JsonReply("[]"),
                                  std::nullopt, WININET_E_INVALID_CA, "is not trusted"},
                      NetworkCase{"WrongHostName", HttpsFixture::Identity::OtherName, JsonReply("[]"), std::nullopt,
                                  WININET_E_SEC_CERT_CN_INVALID, "does not match the host name"},
                      NetworkCase{"BrokenOff", HttpsFixture::Identity::Trusted,
                                  JsonReply(ThreeRecords()).BrokenOffAfter(20), std::nullopt,
                                  WININET_E_CONNECTION_ABORTED, "broken off"},
                      NetworkCase{"TimeLimit", HttpsFixture::Identity::Trusted,
                                  JsonReply(ThreeRecords()).Delayed(std::chrono::seconds(5)),
                                  std::chrono::milliseconds(300), WININET_E_TIMEOUT, "within 300 milliseconds"}),
    [](auto const& param) { return param.param.name; });

struct OverlapCase {
  std::string name;
  // The delays belong to the order of the presses; which reply arrives first follows from
  // comparing the two.
  std::chrono::milliseconds firstDelay;
  std::chrono::milliseconds secondDelay;
};

class OverlappingLoadsTest : public CatalogueTest, public ::testing::WithParamInterface<OverlapCase> {};

TEST_P(OverlappingLoadsTest, TheNewestPressOwnsTheList) {
  auto const& c = GetParam();
  // Replies are handed out in the order of the requests, so the names tell which press a listed
  // entry came from.
  server->RespondInTurn(
      "/api/apps",
      {JsonReply("[" + RecordJson(1, "First1") + "," + RecordJson(2, "First2") + "]").Delayed(c.firstDelay),
       JsonReply("[" + RecordJson(3, "Second") + "]").Delayed(c.secondDelay)});
  StartWithServer();
  PressLoad();
  // The second press must wait until the first request has reached the server. Otherwise the two
  // could arrive in the other order, and the second press would get the reply meant for the first.
  ASSERT_TRUE(server->WaitForRequests(1));
  PressLoad();
  ASSERT_TRUE(server->WaitForRequests(2));
  ASSERT_TRUE(WaitUntilRequestsEnd());

  // Holds for both orders: First1 and First2 may neither appear beside Second nor replace it.
  EXPECT_THAT(ListedNames(), ElementsAre("Second")) << "the overtaken load adds nothing";
  EXPECT_TRUE(host.UnhandledErrors().empty());
  EXPECT_EQ(impl::OpenHttpClientCount(), 0u) << "the overtaken load still disposes its client";
}

// With 200 and 900 milliseconds the overtaken reply arrives while the newer load is still waiting,
// and must not fill the empty list. With 900 and 100 it arrives after Second is listed, and must
// not add to it.
INSTANTIATE_TEST_SUITE_P(
    Orders, OverlappingLoadsTest,
    ::testing::Values(OverlapCase{"FirstReplyFirst", std::chrono::milliseconds(200), std::chrono::milliseconds(900)},
                      OverlapCase{"SecondReplyFirst", std::chrono::milliseconds(900), std::chrono::milliseconds(100)}),
    [](auto const& param) { return param.param.name; });

TEST_F(FeaturedListTest, AnOvertakenLoadThatFailsShowsNothing) {
  // "[" is an array that never closes and would be an error for a current load. Its delay of 600
  // milliseconds lets the undelayed second reply overtake it.
  server->RespondInTurn("/api/apps", {JsonReply("[").Delayed(std::chrono::milliseconds(600)),
                                      JsonReply("[" + RecordJson(3, "Second") + "]")});
  StartWithServer();
  PressLoad();
  ASSERT_TRUE(server->WaitForRequests(1));
  PressLoad();
  // Waits for both loads to end, so the broken reply has been dealt with before the list and the
  // errors are checked.
  ASSERT_TRUE(WaitUntilRequestsEnd());
  EXPECT_THAT(ListedNames(), ElementsAre("Second"));
  EXPECT_TRUE(host.UnhandledErrors().empty());
}

TEST_F(FeaturedListTest, TheUiThreadRunsOtherWorkWhileAReplyIsDelayed) {
  server->Respond("/api/apps", JsonReply(ThreeRecords()).Delayed(std::chrono::seconds(1)));
  StartWithServer();
  PressLoad();
  ASSERT_TRUE(server->WaitForRequests(1));
  // An event posted after the press runs before the reply is in.
  auto const listedWhenTheEventRan = host.RunOnUi(
      [] { return std::dynamic_pointer_cast<impl::ListView>(FindInWindow("ListViewFeatured"))->ItemCount(); });
  // Zero shows that the event ran ahead of the reply. Had the press held the UI thread until the
  // load was done, the three records would be counted here.
  EXPECT_EQ(listedWhenTheEventRan, 0u);
  EXPECT_EQ(impl::OpenHttpClientCount(), 1u) << "the load is still waiting";
  ASSERT_TRUE(WaitUntilRequestsEnd());
  EXPECT_EQ(ListedApps().size(), 3u);
}

TEST_F(FeaturedListTest, QuittingWhileALoadWaitsEndsCleanly) {
  // Thirty seconds keep the reply away for longer than the test needs, so the load is still
  // waiting when the application quits.
  server->Respond("/api/apps", JsonReply(ThreeRecords()).Delayed(std::chrono::seconds(30)));
  StartWithServer();
  PressLoad();
  // Without this wait, quitting could come before the request was sent, and no load would be
  // interrupted.
  ASSERT_TRUE(server->WaitForRequests(1));
  EXPECT_EQ(host.Quit(), std::optional<int>(0));
  EXPECT_EQ(impl::OpenHttpClientCount(), 0u) << "the waiting load's client was disposed";
  // A load cut short by quitting is not a failure and must not be reported as one.
  EXPECT_TRUE(host.UnhandledErrors().empty());
}

}  // namespace
}  // namespace corvanta_test
