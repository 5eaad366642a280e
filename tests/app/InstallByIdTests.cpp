// Install by catalogue id: an entry's install button fetches the record afresh and asks.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/deployment/DeploymentTestSettings.h"
#include "platform/foundation/PropertyValue.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/UnhandledError.h"
#include "platform/web/HttpRuntime.h"
#include "platform/xaml/Button.h"
#include "platform/xaml/ListView.h"
#include "support/CatalogueFixture.h"
#include "support/CatalogueTestNames.h"
#include "support/Signal.h"

namespace corvanta_test {
namespace {

// Drives the install button of a listed entry from the click to the closing report, against a
// scripted server and scripted deployment outcomes. SetUp loads three records, so every test
// starts with one request already logged and picks its entry by position, not by id. A click sends
// a second request for that record, a successful answer opens a Yes/No question, and Yes leads to
// two toasts and a report dialog. Replies and outcomes must be scripted before the click or key
// that uses them up.
class InstallByIdTest : public CatalogueTest {
 protected:
  void SetUp() override {
    StartAndLoad("[" + RecordJson(42, "Notes") + "," + RecordJson(0, "Zero") + "," + RecordJson(-7, "Minus") + "]");
    // A fatal failure here makes GoogleTest skip the test body, so no test clicks an entry that
    // isn't there.
    ASSERT_EQ(ListedApps().size(), 3u);
  }
};

// Pairs a position in the list with the path its id must give, for example position 2 holds id -7
// and gives /api/app/-7.
struct PathCase {
  std::uint32_t entry;
  std::string path;
};

class RecordPathTest : public InstallByIdTest, public ::testing::WithParamInterface<PathCase> {};

TEST_P(RecordPathTest, AsksTheRecordEndpointWithTheIdInDecimal) {
  // Every path gets an answer, so a wrongly built one still opens the question and fails at the
  // path comparison instead of timing out.
  server->RespondToAny(JsonReply(RecordJson(1, "Fetched")));
  ClickInstallButton(GetParam().entry);
  ASSERT_TRUE(WaitForDialog());
  auto requests = server->Requests();
  // requests[0] is the catalogue load from SetUp; requests[1] is the record.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].target, GetParam().path);
  host.PressKey(Key::Escape);
}

// Cases are named by position because GoogleTest allows only letters, digits and underscores in
// the name, which rules out the path and "-7".
INSTANTIATE_TEST_SUITE_P(Ids, RecordPathTest,
                         ::testing::Values(PathCase{0, "/api/app/42"}, PathCase{1, "/api/app/0"},
                                           PathCase{2, "/api/app/-7"}),
                         [](auto const& param) { return "Entry" + winrt::to_hstring(param.param.entry); });

TEST_F(InstallByIdTest, TheQuestionNamesTheRecordAsTheServerSentItAndTheClientStaysOpenMeanwhile) {
  // Another id than the one asked for: installed as returned, its icon untouched.
  server->Respond("/api/app/42", JsonReply(RecordJson(5, "Other", "Bea", "\"raw.png\"")));
  ClickInstallButton(0);
  auto dialog = WaitForDialog();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->title, "Corvanta");
  EXPECT_EQ(dialog->content, "Do you want to install Other by Bea?");
  EXPECT_THAT(dialog->commands, ElementsAre("Yes", "No"));
  // The cancel index is written twice: 0 with the first command, then 1 once both are appended and
  // the size has been read, so that Escape means No.
  EXPECT_THAT(dialog->calls, ElementsAre("MessageDialog(content, title)", "Options=0", "Commands.Append(Yes)",
                                         "DefaultCommandIndex=0", "CancelCommandIndex=0", "Commands.Append(No)",
                                         "Commands.Size", "CancelCommandIndex=1", "ShowAsync"));
  EXPECT_EQ(impl::OpenHttpClientCount(), 1u) << "the client is held until the dialog has been answered";

  // Has to be in place before Enter, since Yes starts the installation straight away.
  impl::DeploymentTestSettings::ScriptOutcome({AsyncStatus::Completed, S_OK, ""});
  host.PressKey(Key::Enter);
  // One toast for the start and one for the outcome; the client must be gone by then, although the
  // report is still to be closed.
  ASSERT_TRUE(::corvanta_test::WaitUntil([&] { return host.ToastLog().size() >= 2; }));
  EXPECT_EQ(impl::OpenHttpClientCount(), 0u);
  auto toasts = host.ToastLog();
  EXPECT_EQ(toasts[0].texts, std::vector<hstring>{"Started downloading Other"});
  EXPECT_EQ(toasts[1].texts, std::vector<hstring>{"Installed Other by Bea!"});
  ASSERT_TRUE(WaitForDialog());
  host.PressKey(Key::Enter);
}

TEST_F(InstallByIdTest, NoAndEscapeDoNothing) {
  server->Respond("/api/app/42", JsonReply(RecordJson(42, "Notes")));
  // Escape takes the cancel command, while Tab moves the focus from Yes to No for Enter to press.
  for (Key key : {Key::Escape, Key::Tab}) {
    ClickInstallButton(0);
    ASSERT_TRUE(WaitForDialog());
    host.PressKey(key);
    if (key == Key::Tab) host.PressKey(Key::Enter);  // the No button
    ASSERT_TRUE(WaitUntilRequestsEnd());
  }
  EXPECT_FALSE(host.OpenDialog());
  EXPECT_TRUE(host.ToastLog().empty());
  EXPECT_TRUE(host.UnhandledErrors().empty());
}

// asks tells whether the question must open; error is a part of the expected message, not the
// whole of it.
struct ReplyCase {
  std::string name;
  Reply reply;
  bool asks;
  std::string error;  // empty: no error
};

class RecordReplyTest : public InstallByIdTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(RecordReplyTest, AsksOnlyForASuccessfulRecord) {
  auto const& c = GetParam();
  server->Respond("/api/app/42", c.reply);
  ClickInstallButton(0);
  // An open question holds its client, so it has to be answered before the client count below can
  // fall to 0.
  if (c.asks) {
    ASSERT_TRUE(WaitForDialog());
    host.PressKey(Key::Escape);
  }
  ASSERT_TRUE(WaitUntilRequestsEnd());
  EXPECT_FALSE(host.OpenDialog());
  EXPECT_TRUE(host.ToastLog().empty());
  auto errors = host.UnhandledErrors();
  if (c.error.empty()) {
    EXPECT_TRUE(errors.empty());
  } else {
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_THAT(errors[0].message, HasSubstr(c.error));
  }
  EXPECT_EQ(impl::OpenHttpClientCount(), 0u) << "the client is disposed at once";
}

// 299 is the top of the success range. The 404 carries a valid record and the 500 a body that
// isn't JSON, yet both end without a question or an error, so the status decides before the body
// matters. A successful reply without a usable record is reported instead.
INSTANTIATE_TEST_SUITE_P(Replies, RecordReplyTest,
                         ::testing::Values(ReplyCase{"Status200", JsonReply(RecordJson(42, "Notes")), true, ""},
                                           ReplyCase{"Status299", JsonReply(RecordJson(42, "Notes"), 299), true, ""},
                                           ReplyCase{"Status404", JsonReply(RecordJson(42, "Notes"), 404), false, ""},
                                           ReplyCase{"Status500", JsonReply("oops", 500), false, ""},
                                           ReplyCase{"NullBody", JsonReply("null"), false, "no record"},
                                           ReplyCase{"EmptyBody", JsonReply(""), false, "no record"},
                                           ReplyCase{"AListInstead", JsonReply("[]"), false,
                                                     "a record (an object) was expected"}),
                         [](auto const& param) { return param.param.name; });

TEST_F(InstallByIdTest, TwoPressesBeforeTheFirstAnswerAreTwoIndependentFlows) {
  server->Respond("/api/app/42", JsonReply(RecordJson(42, "Notes")));
  impl::DeploymentTestSettings::ScriptOutcome({AsyncStatus::Completed, S_OK, ""}, 2);
  ClickInstallButton(0);
  ClickInstallButton(0);
  ASSERT_TRUE(WaitForDialog());
  // One question is open and the other waits behind it, each flow holding its own client.
  ASSERT_TRUE(::corvanta_test::WaitUntil([&] { return host.QueuedDialogCount() == 1; }));
  EXPECT_EQ(impl::OpenHttpClientCount(), 2u);
  host.PressKey(Key::Enter);
  // The second question was queued before the first was answered, so it is the next to open.
  ASSERT_TRUE(WaitForDialog());
  host.PressKey(Key::Enter);
  // Two flows with two toasts each make four; the two reports are then closed in the loop.
  ASSERT_TRUE(::corvanta_test::WaitUntil([&] { return host.ToastLog().size() >= 4; }));
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(WaitForDialog());
    host.PressKey(Key::Enter);
  }
  EXPECT_EQ(impl::OpenHttpClientCount(), 0u);
}

TEST_F(InstallByIdTest, AButtonWhoseTagIsNoInt32EndsTheFlowThroughTheUnhandledErrorRoute) {
  host.RunOnUi([] {
    auto list = std::dynamic_pointer_cast<impl::ListView>(FindInWindow("ListViewFeatured"));
    // Realize(0) supplies the presentation of the first entry, in which the button is then looked
    // up by name.
    auto button = std::dynamic_pointer_cast<impl::Button>(FindByName(list->Realize(0), "InstallButton"));
    // The text reads like an id, but the box holds a string, and unboxing asks for the exact type
    // without converting.
    button->Tag(box_value(hstring("42")));
    impl::InvokeGuarded([&] { button->RaiseClick(); });
  });
  ASSERT_TRUE(host.WaitUntilIdle());
  auto errors = host.UnhandledErrors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].code, E_NOINTERFACE);
  // The one request is the load from SetUp: the tag is read before anything is sent.
  EXPECT_EQ(server->Requests().size(), 1u) << "no request was made";
  EXPECT_EQ(impl::OpenHttpClientCount(), 0u);
}

}  // namespace
}  // namespace corvanta_test
