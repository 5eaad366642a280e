// Installation from the details dialog: the dialog, the start toast, the package
// manager's outcome and its report (toast first, then the dialog on the UI thread).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/deployment/DeploymentTestSettings.h"
#include "platform/foundation/UnhandledError.h"
#include "platform/xaml/ListView.h"
#include "support/CatalogueFixture.h"
#include "support/CatalogueTestNames.h"
#include "support/Signal.h"

namespace corvanta_test {
namespace {

// Follows an installation from a click on a list entry through the details dialog to its toasts
// and report. Each test scripts the package manager's outcome first, clicks an entry by position,
// answers the dialog with keys, then waits for the toasts before it reads the report. Dialogs open
// one at a time and later ones queue, so the order of key presses decides which dialog gets them.
// The toast log keeps growing during a test, so expected counts are totals: two for each finished
// installation.
std::string Catalogue() {
  // Position 0 is a plain record, position 1 has null texts, and position 2 has non-ASCII letters,
  // a line break and a large count. Positions are one less than ids here. In the raw strings \r\n
  // is a JSON escape, which becomes a real line break when the reply is parsed.
  return "[" + RecordJson(1, "Notes", "Ada Works") + "," +
         R"({"id":2,"name":null,"author":null,"description":null,"downloads":0,"capabilities":null,"downloadurl":"x.appx"})" +
         "," +
         R"({"id":3,"name":"Café Notizen","author":"Margarethe Voß","description":"Line one\r\nLine two","downloads":1000000,"capabilities":"internetClient, picturesLibrary","downloadurl":"cafe.appx"})" +
         "]";
}

class InstallTest : public CatalogueTest {
 protected:
  void SetUp() override {
    StartAndLoad(Catalogue());
    ASSERT_EQ(ListedApps().size(), 3u);
  }

  // Returns one string per toast in log order. A toast with no line or several becomes a marker
  // text, so it fails the comparison instead of being cut down to its first line.
  std::vector<std::string> ToastLines() {
    std::vector<std::string> lines;
    for (auto const& toast : host.ToastLog()) {
      lines.push_back(toast.texts.size() == 1 ? toast.texts[0] : "(not one line)");
    }
    return lines;
  }

  // Waits for at least count toasts, so extra ones don't stall it; tests that care about the exact
  // number compare ToastLines afterwards. Assert the result before indexing into the log, which
  // may be shorter if the wait fails.
  bool WaitForToasts(std::size_t count) {
    return ::corvanta_test::WaitUntil([&] { return host.ToastLog().size() >= count; });
  }
};

TEST_F(InstallTest, TheDetailsDialogShowsTheRecordOnThreeLinesWithInstallAndClose) {
  ClickEntry(2);
  auto dialog = WaitForDialog();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->title, "Café Notizen by Margarethe Voß");
  // The description keeps its own line break, so the three labelled parts fill four lines here.
  // The count is printed without digit grouping.
  EXPECT_EQ(dialog->content,
            "Description: Line one\r\nLine two\r\nDownloads: 1000000\r\nCapabilities: internetClient, picturesLibrary");
  EXPECT_THAT(dialog->commands, ElementsAre("Install", "Close"));
  EXPECT_EQ(dialog->focused, 0u) << "the focus starts on the default command";
  EXPECT_EQ(dialog->defaultCommandIndex, 0u);
  // Index 1 is Close, the command that Escape takes.
  EXPECT_EQ(dialog->cancelCommandIndex, 1u);
  // The confirmation dialog's order of platform calls; the details dialog writes no options.
  EXPECT_THAT(dialog->calls, ElementsAre("MessageDialog(content, title)", "Commands.Append(Install)",
                                         "DefaultCommandIndex=0", "CancelCommandIndex=0", "Commands.Append(Close)",
                                         "Commands.Size", "CancelCommandIndex=1", "ShowAsync"));
  host.PressKey(Key::Escape);
}

// Opens the same dialog twice and compares the command objects: the commands must differ between
// rounds, their callbacks must not.
TEST_F(InstallTest, EachDialogHasNewCommandsWhoseCallbacksAreTheSameObjectsEveryTime) {
  std::vector<impl::DialogView> dialogs;
  for (int round = 0; round < 2; ++round) {
    ClickEntry(0);
    auto dialog = WaitForDialog();
    ASSERT_TRUE(dialog);
    // The view is copied before Escape closes the dialog, because the comparison needs both
    // rounds.
    dialogs.push_back(*dialog);
    host.PressKey(Key::Escape);
    ASSERT_TRUE(NoDialogNow()) << "Close does nothing further";
  }
  // These references stay valid because dialogs no longer grows after the loop.
  auto const& first = dialogs[0].commandObjects;
  auto const& second = dialogs[1].commandObjects;
  ASSERT_EQ(first.size(), 2u);
  ASSERT_EQ(second.size(), 2u);
  EXPECT_FALSE(first[0] == second[0]) << "a new Install command for each dialog";
  EXPECT_TRUE(first[0].Invoked() == second[0].Invoked()) << "one Install callback for the process";
  EXPECT_TRUE(first[1].Invoked() == second[1].Invoked()) << "one Close callback for the process";
  // Without this check, a single callback shared by Install and Close would pass the two
  // comparisons above.
  EXPECT_FALSE(first[0].Invoked() == first[1].Invoked());
  EXPECT_TRUE(host.ToastLog().empty());
}

TEST_F(InstallTest, AnAbsentTextPrintsAsEmptyAndTheCountAsZero) {
  ClickEntry(1);
  auto dialog = WaitForDialog();
  ASSERT_TRUE(dialog);
  // Null name and author leave just the separator with its spaces: "" + " by " + "".
  EXPECT_EQ(dialog->title, " by ");
  EXPECT_EQ(dialog->content, "Description: \r\nDownloads: 0\r\nCapabilities: ");
  host.PressKey(Key::Escape);
}

// The keys are pressed in order on the open details dialog; installs tells whether they end on
// Install.
struct ChoiceCase {
  std::string name;
  std::vector<Key> keys;
  bool installs;
};

class DetailsChoiceTest : public InstallTest, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(DetailsChoiceTest, OnlyInstallStartsOneInstallation) {
  // Scripted for the closing cases too, so an installation started by mistake would complete and
  // show up as toasts.
  impl::DeploymentTestSettings::ScriptOutcome({AsyncStatus::Completed, S_OK, {}});
  ClickEntry(0);
  ASSERT_TRUE(WaitForDialog());
  for (auto key : GetParam().keys) host.PressKey(key);
  if (GetParam().installs) {
    ASSERT_TRUE(WaitForToasts(2));
    // The exact list, not just the count, shows that one installation ran and not two.
    EXPECT_THAT(ToastLines(), ElementsAre("Started downloading Notes", "Installed Notes by Ada Works!"));
    auto report = WaitForDialog();
    ASSERT_TRUE(report);
    EXPECT_EQ(report->title, "Corvanta");
    EXPECT_EQ(report->content, "Installed Notes by Ada Works!");
    EXPECT_THAT(report->commands, ElementsAre("Close")) << "the platform's own Close";
    host.PressKey(Key::Enter);
  } else {
    // A missing dialog or toast proves something only after all pending work has finished.
    host.WaitUntilIdle();
    EXPECT_TRUE(NoDialogNow()) << "no further dialog";
    EXPECT_TRUE(host.ToastLog().empty()) << "no toast, no installation";
  }
  EXPECT_TRUE(host.UnhandledErrors().empty());
}

// The focus starts on Install at index 0. Tab moves it to Close at 1 and BackTab returns it to 0,
// so the last case installs again.
INSTANTIATE_TEST_SUITE_P(
    Choices, DetailsChoiceTest,
    ::testing::Values(ChoiceCase{"EnterChoosesInstall", {Key::Enter}, true},
                      ChoiceCase{"EscapeChoosesClose", {Key::Escape}, false},
                      ChoiceCase{"CloseButton", {Key::Tab, Key::Enter}, false},
                      ChoiceCase{"InstallButtonAfterMovingBack", {Key::Tab, Key::BackTab, Key::Enter}, true}),
    [](auto const& param) { return param.param.name; });

// toast and dialogText are separate because they differ for every outcome but Completed: the toast
// names the app, the dialog gives the code and text or a fixed sentence.
struct OutcomeCase {
  std::string name;
  std::uint32_t entry;
  impl::ScriptedDeployment outcome;
  std::string toast;
  std::string dialogText;
  std::string dialogTitle;
};

class OutcomeTest : public InstallTest, public ::testing::WithParamInterface<OutcomeCase> {};

// Runs one installation with the scripted status and checks both reports of it, the toast and the
// dialog.
TEST_P(OutcomeTest, ReportsTheRowOfItsStatus) {
  auto const& c = GetParam();
  impl::DeploymentTestSettings::ScriptOutcome(c.outcome);
  ClickEntry(c.entry);
  ASSERT_TRUE(WaitForDialog());
  host.PressKey(Key::Enter);
  ASSERT_TRUE(WaitForToasts(2));
  auto const toasts = host.ToastLog();
  // toasts[0] is the start toast, so the outcome is at index 1.
  EXPECT_EQ(toasts[1].texts, std::vector<hstring>{c.toast});
  auto report = WaitForDialog();
  ASSERT_TRUE(report);
  EXPECT_EQ(report->content, c.dialogText);
  EXPECT_EQ(report->title, c.dialogTitle);
  // The toasts come from other threads; the dialog opened on the UI thread (only there can it).
  EXPECT_NE(toasts[0].thread, host.RunOnUi([] { return std::this_thread::get_id(); }));
  // Each toast records the thread that raised it, and RunOnUi fetches the UI thread's id for the
  // comparison.
  EXPECT_NE(toasts[1].thread, host.RunOnUi([] { return std::this_thread::get_id(); }));
  host.PressKey(Key::Escape);
  EXPECT_TRUE(NoDialogNow()) << "Escape closes a report dialog";
}

// An error dialog shows the code as 0x and eight hex digits, a space, then the text, so an empty
// text leaves "0x80073CF0 " with its trailing space. A null name leaves "'s installation failed!".
// Started is no final status and gets the general error wording. The toast spells "canceled" and
// the dialog "cancelled"; both are compared letter by letter.
INSTANTIATE_TEST_SUITE_P(Rows, OutcomeTest,
                         ::testing::Values(OutcomeCase{"Completed",
                                                       0,
                                                       {AsyncStatus::Completed, S_OK, ""},
                                                       "Installed Notes by Ada Works!",
                                                       "Installed Notes by Ada Works!",
                                                       "Corvanta"},
                                           OutcomeCase{"CompletedWithoutNameOrAuthor",
                                                       1,
                                                       {AsyncStatus::Completed, S_OK, ""},
                                                       "Installed  by !",
                                                       "Installed  by !",
                                                       "Corvanta"},
                                           OutcomeCase{"Error",
                                                       0,
                                                       {AsyncStatus::Error, HRESULT_CODE(0x80073CF5),
                                                        "The package at x could not be downloaded."},
                                                       "Notes's installation failed!",
                                                       "0x80073CF5 The package at x could not be downloaded.",
                                                       "Error"},
                                           OutcomeCase{"ErrorWithEmptyText",
                                                       0,
                                                       {AsyncStatus::Error, HRESULT_CODE(0x80073CF0), ""},
                                                       "Notes's installation failed!",
                                                       "0x80073CF0 ",
                                                       "Error"},
                                           OutcomeCase{"ErrorWithoutName",
                                                       1,
                                                       {AsyncStatus::Error, HRESULT_CODE(0x800B0100), "unsigned"},
                                                       "'s installation failed!",
                                                       "0x800B0100 unsigned",
                                                       "Error"},
                                           OutcomeCase{"Canceled",
                                                       0,
                                                       {AsyncStatus::Canceled, S_OK, ""},
                                                       "Notes's installation canceled!",
                                                       "Installation cancelled!",
                                                       "Error"},
                                           OutcomeCase{"CanceledWithoutName",
                                                       1,
                                                       {AsyncStatus::Canceled, S_OK, ""},
                                                       "'s installation canceled!",
                                                       "Installation cancelled!",
                                                       "Error"},
                                           OutcomeCase{"Started",
                                                       0,
                                                       {AsyncStatus::Started, S_OK, ""},
                                                       "Notes's installation error!",
                                                       "Installation error!",
                                                       "Error"}),
                         [](auto const& param) { return param.param.name; });

// Runs the second installation after the first has ended, so here the order of toasts and reports
// is fixed.
TEST_F(InstallTest, TwoInstallationsGiveTwoReportsShownOneAfterTheOther) {
  // Outcomes are used in the order they are scripted: Completed goes to Notes, the error to Café
  // Notizen.
  impl::DeploymentTestSettings::ScriptOutcome({AsyncStatus::Completed, S_OK, ""});
  impl::DeploymentTestSettings::ScriptOutcome({AsyncStatus::Error, HRESULT_CODE(0x80073D06), "a higher version"});
  ClickEntry(0);
  ASSERT_TRUE(WaitForDialog());
  host.PressKey(Key::Enter);
  ASSERT_TRUE(WaitForToasts(2));
  ClickEntry(2);
  // The details dialog waits behind the first report.
  auto first = WaitForDialog();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->content, "Installed Notes by Ada Works!");
  host.PressKey(Key::Enter);  // closes the report; the details dialog opens
  auto details = WaitForDialog();
  ASSERT_TRUE(details);
  EXPECT_EQ(details->title, "Café Notizen by Margarethe Voß");
  host.PressKey(Key::Enter);  // Install
  // Four in total: two from the first installation and two from this one.
  ASSERT_TRUE(WaitForToasts(4));
  auto second = WaitForDialog();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->content, "0x80073D06 a higher version");
  EXPECT_THAT(ToastLines(), ElementsAre("Started downloading Notes", "Installed Notes by Ada Works!",
                                        "Started downloading Café Notizen", "Café Notizen's installation failed!"));
  host.PressKey(Key::Enter);
}

// Confirms both installations back to back, so that their reports compete for the screen.
TEST_F(InstallTest, TwoInstallationsEndingTogetherQueueTheirDialogsInOrder) {
  // The 2 provides the same outcome for both installations.
  impl::DeploymentTestSettings::ScriptOutcome({AsyncStatus::Completed, S_OK, ""}, 2);
  // Both confirmed before either report can open: the second details dialog is asked for
  // while the first is still open.
  ClickEntry(0);
  // The first details dialog is still open, so this one queues behind it and comes up after the
  // first Enter, ahead of any report.
  ClickEntry(2);
  ASSERT_TRUE(WaitForDialog());
  host.PressKey(Key::Enter);
  auto secondDetails = WaitForDialog();
  ASSERT_TRUE(secondDetails);
  host.PressKey(Key::Enter);
  // Once all four toasts are out, both installations have ended and the only dialogs still to come
  // are their reports.
  ASSERT_TRUE(WaitForToasts(4));
  std::vector<std::string> reports;
  // Each report has to be closed before the next can open, so the texts are collected one by one.
  for (int i = 0; i < 2; ++i) {
    auto report = WaitForDialog();
    ASSERT_TRUE(report);
    reports.push_back(report->content);
    host.PressKey(Key::Enter);
  }
  // Either installation may finish first, so the reports are compared without regard to order.
  EXPECT_THAT(reports, ::testing::UnorderedElementsAre("Installed Notes by Ada Works!",
                                                       "Installed Café Notizen by Margarethe Voß!"));
  EXPECT_TRUE(NoDialogNow());
}

// The failure comes from making the request, not from a scripted outcome, so none is scripted
// here.
TEST_F(InstallTest, ARequestRefusedAtOnceReachesTheUnhandledErrorRoute) {
  // A package location that is no URI: the request never reaches the package manager.
  server->Respond("/api/apps", JsonReply(R"([{"id":9,"name":"Broken","author":"A","downloadurl":"bad name.appx"}])"));
  // SetUp has already loaded the usual catalogue; this second load replaces it and puts Broken at
  // position 0.
  PressLoad();
  ASSERT_TRUE(WaitUntilRequestsEnd());
  ClickEntry(0);
  ASSERT_TRUE(WaitForDialog());
  host.PressKey(Key::Enter);
  // Waits for the error and not for toasts, because a second toast never comes.
  ASSERT_TRUE(::corvanta_test::WaitUntil([&] { return !host.UnhandledErrors().empty(); }));
  auto errors = host.UnhandledErrors();
  EXPECT_EQ(errors[0].code, E_INVALIDARG);
  EXPECT_THAT(errors[0].message, HasSubstr("bad name.appx"));
  // The start toast is raised before the location is checked, so it appears even though the
  // request is refused.
  EXPECT_THAT(ToastLines(), ElementsAre("Started downloading Broken")) << "no outcome report follows";
  EXPECT_THAT(host.ScreenDump(), HasSubstr("bad name.appx")) << "the banner shows it";
  EXPECT_TRUE(NoDialogNow());
}

TEST_F(InstallTest, QuittingWhileAReportDialogIsOpenEndsCleanly) {
  impl::DeploymentTestSettings::ScriptOutcome({AsyncStatus::Completed, S_OK, ""});
  ClickEntry(0);
  ASSERT_TRUE(WaitForDialog());
  host.PressKey(Key::Enter);
  ASSERT_TRUE(WaitForToasts(2));
  // The report must be open before Quit, or the test would end the app in an ordinary idle state.
  ASSERT_TRUE(WaitForDialog());
  // The optional must hold an exit code and that code must be 0; an empty one fails the
  // comparison.
  EXPECT_EQ(host.Quit(), std::optional<int>(0));
}

}  // namespace
}  // namespace corvanta_test
