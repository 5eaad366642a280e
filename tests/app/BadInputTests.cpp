// Bad input as the user meets it: a reply too large, too slow, never finished, nested far
// too deep, or full of control characters. Each failure is one unhandled error whose
// banner names the cause, the list stays empty (a press empties it at once), and the
// application goes on: the next press lists again. Control characters are no failure:
// they are listed as sent and drawn as placeholders. What the client and the reader do
// with such input themselves is tested in tests/web and tests/data; here only what the
// person sees.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/deployment/DeploymentTestSettings.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/UnhandledError.h"
#include "platform/web/HttpRuntime.h"
#include "platform/web/HttpTestSettings.h"
#include "platform/xaml/ListView.h"
#include "support/CatalogueFixture.h"
#include "support/CatalogueTestNames.h"
#include "support/Signal.h"
#include "support/TestCertificates.h"

namespace corvanta_test {
namespace {

using ::testing::IsEmpty;

std::string Records(int count) {
  std::string text = "[";
  for (int i = 1; i <= count; ++i) text += (i > 1 ? "," : "") + RecordJson(i, "App" + winrt::to_hstring(i));
  return text + "]";
}

std::vector<std::string> NamesUpTo(int count) {
  std::vector<std::string> names;
  for (int i = 1; i <= count; ++i) names.push_back("App" + winrt::to_hstring(i));
  return names;
}

std::string Repeated(std::string const& piece, std::size_t times) {
  std::string text;
  text.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

// A server that sends a reply's headers and the first part of its body, then nothing, and
// keeps the connection open until it goes.
class StallingServer {
 public:
  StallingServer(std::string body, std::size_t sentBytes)
      : m_server(TestCertificates::ForRun().TrustedServer().certificateFile.c_str(),
                 TestCertificates::ForRun().TrustedServer().keyFile.c_str()),
        m_body(std::move(body)),
        m_sent(sentBytes) {
    impl::InitializeHttp();  // SIGPIPE ignored before the server writes to a closed socket
    m_server.Get("/api/apps", [this](httplib::Request const&, httplib::Response& response) {
      response.set_content_provider(m_body.size(), "application/json",
                                    [this](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                      if (offset == 0) return sink.write(m_body.data(), m_sent);
                                      std::unique_lock lock(m_mutex);
                                      m_changed.wait(lock, [this] { return m_stopping; });
                                      return false;
                                    });
    });
    m_port = m_server.bind_to_any_port("127.0.0.1");
    if (m_port <= 0) throw std::runtime_error("the stalling server could not bind a port on 127.0.0.1");
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!m_server.is_running() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  StallingServer(StallingServer const&) = delete;
  StallingServer& operator=(StallingServer const&) = delete;
  ~StallingServer() {
    {
      std::lock_guard lock(m_mutex);
      m_stopping = true;
    }
    m_changed.notify_all();
    m_server.stop();
    m_thread.join();
  }

  std::string HostAndPort() const { return "127.0.0.1:" + winrt::to_hstring(m_port); }

 private:
  httplib::SSLServer m_server;
  std::string m_body;
  std::size_t m_sent;
  int m_port = 0;
  std::thread m_thread;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_stopping = false;
};

class BadInputTest : public CatalogueTest {
 protected:
  // Running against the fixture server with three entries listed.
  void StartListed() {
    server->Respond("/api/apps", JsonReply(Records(3)));
    StartWithServer();
    PressLoad();
    ASSERT_TRUE(WaitUntilRequestsEnd());
    ASSERT_EQ(ListedApps().size(), 3u);
  }

  // The next press fails with one error of `code` whose message holds `cause`, on the
  // banner too; the list is left empty and every client closed.
  void ExpectPressFails(hresult code, std::string const& cause) {
    auto const before = host.UnhandledErrors().size();
    PressLoad();
    ASSERT_TRUE(WaitUntilRequestsEnd(std::chrono::seconds(30)));
    auto const errors = host.UnhandledErrors();
    ASSERT_EQ(errors.size(), before + 1);
    EXPECT_EQ(errors.back().code, code) << errors.back().message;
    EXPECT_THAT(errors.back().message, HasSubstr(cause));
    EXPECT_THAT(host.ScreenDump(), HasSubstr(cause)) << "the banner names the cause";
    EXPECT_THAT(ListedApps(), IsEmpty());
    EXPECT_TRUE(host.IsRunning());
    EXPECT_EQ(impl::OpenHttpClientCount(), 0u);
  }

  // The application goes on: with the limits back and a good reply, a press lists again.
  void ExpectNextPressLists() {
    impl::HttpTestSettings::Reset();
    impl::HttpTestSettings::SetRoute(CatalogueHostAndPort(), server->HostAndPort());
    server->Respond("/api/apps", JsonReply(Records(3)));
    PressLoad();
    ASSERT_TRUE(WaitUntilRequestsEnd());
    EXPECT_EQ(ListedNames(), NamesUpTo(3));
  }
};

struct ReplyCase {
  std::string name;
  std::function<void()> limit;  // set once the application runs
  Reply reply;
  hresult code;
  std::string cause;
};

void PrintTo(ReplyCase const& c, std::ostream* out) { *out << c.name; }

class BadReplyTest : public BadInputTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(BadReplyTest, FailsWithItsCauseShownAndTheApplicationGoesOn) {
  auto const& c = GetParam();
  StartListed();
  c.limit();
  server->Respond("/api/apps", c.reply);
  ExpectPressFails(c.code, c.cause);
  ExpectNextPressLists();
}

auto const kJsonKinds = ::testing::Values(
    ReplyCase{"BodyOverTheSizeLimit", [] { impl::HttpTestSettings::SetBodySizeLimit(4096); }, JsonReply(Records(100)),
              ERROR_FILE_TOO_LARGE_HRESULT, "is larger than 4 KiB"},
    ReplyCase{"BodyOverTheSizeLimitWithoutADeclaredLength", [] { impl::HttpTestSettings::SetBodySizeLimit(4096); },
              JsonReply(Records(100)).Chunked(), ERROR_FILE_TOO_LARGE_HRESULT, "is larger than 4 KiB"},
    ReplyCase{"TrickledAByteASecond", [] { impl::HttpTestSettings::SetTimeLimit(std::chrono::milliseconds(1500)); },
              JsonReply(Records(3)).Trickled(1, std::chrono::seconds(1)), WININET_E_TIMEOUT,
              "did not arrive in full within 1500 milliseconds"},
    ReplyCase{"NestedFarTooDeep", [] {}, JsonReply(std::string(100000, '[')), WEB_E_INVALID_JSON_STRING,
              "nested more than 64 levels deep"},
    ReplyCase{"NestedFarTooDeepInsideARecord", [] {},
              JsonReply("[{\"id\":1,\"extra\":" + Repeated("{\"k\":[", 50000) + "}]"), WEB_E_INVALID_JSON_STRING,
              "nested more than 64 levels deep"});

INSTANTIATE_TEST_SUITE_P(Replies, BadReplyTest, kJsonKinds, [](auto const& param) { return param.param.name; });

TEST_F(BadInputTest, AServerThatSendsPartOfTheBodyAndThenNothingHitsTheTimeLimit) {
  StartListed();
  std::string const body = Records(20);
  StallingServer stalling(body, body.size() / 2);
  impl::HttpTestSettings::SetRoute(CatalogueHostAndPort(), stalling.HostAndPort());
  impl::HttpTestSettings::SetTimeLimit(std::chrono::milliseconds(1500));
  ExpectPressFails(WININET_E_TIMEOUT, "did not arrive in full within 1500 milliseconds");
  ExpectNextPressLists();
}

TEST_F(BadInputTest, AStalledReplyStillLetsTheUserQuitAtOnce) {
  StartListed();
  std::string const body = Records(20);
  StallingServer stalling(body, body.size() / 2);
  impl::HttpTestSettings::SetRoute(CatalogueHostAndPort(), stalling.HostAndPort());
  PressLoad();
  ASSERT_TRUE(::corvanta_test::WaitUntil([] { return impl::OpenHttpClientCount() == 1; }));
  EXPECT_EQ(host.Quit(), std::optional<int>(0)) << "the default time limit is not waited out";
  EXPECT_TRUE(host.UnhandledErrors().empty());
}

// Every C0 control (NUL included), DEL and every C1 control, as JSON escapes.
std::string ControlEscapes() {
  std::string text;
  auto escape = [&text](unsigned code) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    text += "\\u00";
    text += kHex[code >> 4];
    text += kHex[code & 0xF];
  };
  for (unsigned code = 0; code < 0x20; ++code) escape(code);
  escape(0x7F);
  for (unsigned code = 0x80; code < 0xA0; ++code) escape(code);
  return text;
}

// A drawn line holds a raw control: a C0 byte, DEL, or a C1 control in UTF-8 (C2 80..9F).
std::string FirstRawControl(std::vector<std::string> const& lines) {
  for (auto const& line : lines) {
    for (std::size_t i = 0; i < line.size(); ++i) {
      auto const byte = static_cast<unsigned char>(line[i]);
      bool const c1 = byte == 0xC2 && i + 1 < line.size() && static_cast<unsigned char>(line[i + 1]) >= 0x80 &&
                      static_cast<unsigned char>(line[i + 1]) < 0xA0;
      if (byte < 0x20 || byte == 0x7F || c1) return "byte " + winrt::to_hstring(byte) + " in \"" + line + "\"";
    }
  }
  return {};
}

TEST_F(BadInputTest, ControlCharactersAreListedAsSentAndDrawnOnlyAsPlaceholders) {
  std::string const controls = ControlEscapes();
  StartAndLoad(R"([{"id":1,"name":"N)" + controls + R"(N","author":"A)" + controls + R"(A","description":"D)" +
               controls + R"(D","capabilities":"C)" + controls + R"(C","downloadurl":"n.appx","icon":"i.png"}])");
  ASSERT_TRUE(host.UnhandledErrors().empty()) << host.UnhandledErrors().front().message;

  auto const apps = ListedApps();
  ASSERT_EQ(apps.size(), 1u);
  ASSERT_TRUE(apps[0]->name);
  EXPECT_EQ(apps[0]->name->size(), 2 + 0x20 + 1 + 2 * 0x20) << "kept as sent: one byte per C0 and DEL, two per C1";
  EXPECT_EQ(apps[0]->name->at(1), '\0');

  auto const list = host.ScreenText();
  EXPECT_EQ(FirstRawControl(list), "");
  std::string const drawn = host.ScreenDump();
  EXPECT_THAT(drawn, HasSubstr("N\u2400\u2401\u2402")) << "C0 controls as their pictures";
  EXPECT_THAT(drawn, HasSubstr("\u241B")) << "ESC as its picture";
  EXPECT_THAT(drawn, HasSubstr("\u2421")) << "DEL as its picture";

  // The details dialog: the title and every line of the text.
  host.RunOnUi([] {
    auto view = std::dynamic_pointer_cast<impl::ListView>(FindInWindow("ListViewFeatured"));
    impl::InvokeGuarded([&] { view->RaiseItemClick(0); });
  });
  auto dialog = WaitForDialog();
  ASSERT_TRUE(dialog);
  EXPECT_THAT(dialog->title, HasSubstr("\x1B")) << "the dialog holds the text as sent";
  auto const withDialog = host.ScreenText();
  EXPECT_EQ(FirstRawControl(withDialog), "");
  EXPECT_THAT(host.ScreenDump(), HasSubstr("\u241B"));

  // The toasts of an installation name it too.
  impl::DeploymentTestSettings::ScriptOutcome({AsyncStatus::Completed, S_OK, ""});
  host.PressKey(Key::Enter);
  ASSERT_TRUE(::corvanta_test::WaitUntil([&] { return host.ToastLog().size() >= 2; }));
  ASSERT_TRUE(WaitForDialog());
  EXPECT_EQ(FirstRawControl(host.ScreenText()), "");
  for (auto const& toast : host.ToastLog()) {
    for (auto const& text : toast.texts) {
      EXPECT_EQ(text.find('\x1B'), std::string::npos) << "XML cannot carry ESC: " << text;
    }
  }
  host.PressKey(Key::Enter);
  EXPECT_TRUE(host.UnhandledErrors().empty());
}

}  // namespace
}  // namespace corvanta_test
