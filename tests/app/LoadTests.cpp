// The application under load: two hundred installations by catalogue id and two hundred
// list loads at once, against the HTTPS fixture. Every installation is reported exactly
// once (its toast, then its dialog), every dialog is shown and answered as it comes, the
// newest load owns the list, and the UI thread keeps answering throughout.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include "PackageWriter.h"
#include "PublisherCertificate.h"
#include "platform/deployment/DeploymentTestSettings.h"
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

namespace fs = std::filesystem;

constexpr int kInstallations = 200;
constexpr int kLoads = 200;
// How many installations each scripted outcome takes; the rest install real packages.
constexpr int kScriptedEach = 50;
constexpr int kReal = kInstallations - 3 * kScriptedEach;

Corvanta::PackageTool::PublisherKey const& Publisher() {
  static auto const key = Corvanta::PackageTool::MakeSelfSignedPublisher("Corvanta Load Publisher");
  return key;
}

std::string Name(int id) { return "Load" + winrt::to_hstring(id); }

std::string Catalogue() {
  std::string text = "[";
  for (int id = 1; id <= kInstallations; ++id) text += (id > 1 ? "," : "") + RecordJson(id, Name(id));
  return text + "]";
}

// How an installation was reported, read from its outcome toast.
enum class Outcome { Installed, Failed, Canceled, Unknown };

Outcome OutcomeOf(std::string const& toast, std::string& name) {
  static std::pair<std::string, Outcome> const endings[] = {{"'s installation failed!", Outcome::Failed},
                                                            {"'s installation canceled!", Outcome::Canceled}};
  if (toast.starts_with("Installed ") && toast.ends_with(" by Ada Works!")) {
    name = toast.substr(10, toast.size() - 10 - 14);
    return Outcome::Installed;
  }
  for (auto const& [ending, outcome] : endings) {
    if (toast.ends_with(ending)) {
      name = toast.substr(0, toast.size() - ending.size());
      return outcome;
    }
  }
  return Outcome::Unknown;
}

std::string ReportFor(Outcome outcome, std::string const& name) {
  switch (outcome) {
    case Outcome::Installed:
      return "Installed " + name + " by Ada Works!";
    case Outcome::Failed:
      return "0x80073CF5 The package could not be downloaded.";
    case Outcome::Canceled:
      return "Installation cancelled!";
    case Outcome::Unknown:
      break;
  }
  return "(no report)";
}

class LoadTest : public CatalogueTest {
 protected:
  struct Answered {
    int questions = 0;
    std::vector<std::string> reports;  // in the order shown
  };

  // Answers the dialogs as they come, the questions with Yes and the reports with Close,
  // until `reportCount` reports were shown or the deadline passed.
  Answered AnswerDialogs(std::size_t reportCount, std::chrono::seconds deadline) {
    Answered answered;
    auto const until = std::chrono::steady_clock::now() + deadline;
    while (answered.reports.size() < reportCount && std::chrono::steady_clock::now() < until) {
      auto const dialog = host.OpenDialog();
      if (!dialog) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        continue;
      }
      if (dialog->content.starts_with("Do you want to install ")) {
        ++answered.questions;
      } else {
        answered.reports.push_back(dialog->content);
      }
      host.PressKey(Key::Enter);
    }
    return answered;
  }
};

TEST_F(LoadTest, TwoHundredInstallationsAndTwoHundredLoadsAtOnceAreEachReportedOnce) {
  TrustPublisher(Publisher().certificatePem);
  for (int id = 1; id <= kInstallations; ++id) {
    server->Respond("/api/app/" + winrt::to_hstring(id), JsonReply(RecordJson(id, Name(id))));
    auto const manifest = Corvanta::PackageTool::MakeManifest(
        {"Corvanta.Load." + winrt::to_hstring(id), "CN=Corvanta Load Publisher", "1.0.0.0", Name(id)});
    server->Respond("/appx/" + Name(id) + ".appx", PackageReply(Corvanta::PackageTool::WritePackage(
                                                       manifest, {{"readme.txt", Name(id)}}, Publisher())));
  }
  StartAndLoad(Catalogue());
  ASSERT_EQ(ListedApps().size(), static_cast<std::size_t>(kInstallations));

  // The first installations to start end as scripted; the last kReal install their packages.
  impl::DeploymentTestSettings::ScriptOutcome({AsyncStatus::Completed, S_OK, ""}, kScriptedEach);
  impl::DeploymentTestSettings::ScriptOutcome(
      {AsyncStatus::Error, HRESULT_CODE(0x80073CF5), "The package could not be downloaded."}, kScriptedEach);
  impl::DeploymentTestSettings::ScriptOutcome({AsyncStatus::Canceled, S_OK, ""}, kScriptedEach);

  // Every entry's install button, kept: the loads below empty the list, and a button that
  // was pressed before its entry went still installs.
  auto buttons = host.RunOnUi([] {
    std::vector<std::shared_ptr<impl::Button>> found;
    auto list = std::dynamic_pointer_cast<impl::ListView>(FindInWindow("ListViewFeatured"));
    for (std::uint32_t i = 0; i < list->ItemCount(); ++i) {
      found.push_back(std::dynamic_pointer_cast<impl::Button>(FindByName(list->Realize(i), "InstallButton")));
    }
    return found;
  });
  ASSERT_EQ(buttons.size(), static_cast<std::size_t>(kInstallations));

  for (int i = 0; i < std::max(kInstallations, kLoads); ++i) {
    if (i < kInstallations) {
      host.RunOnUi([&button = buttons[i]] { impl::InvokeGuarded([&] { button->RaiseClick(); }); });
    }
    if (i < kLoads) PressLoad();
  }
  EXPECT_TRUE(host.RunOnUi([] { return true; })) << "the UI thread answers while the load runs";

  auto const [questions, reports] = AnswerDialogs(kInstallations, std::chrono::seconds(50));
  ASSERT_EQ(questions, kInstallations);
  ASSERT_EQ(reports.size(), static_cast<std::size_t>(kInstallations));
  ASSERT_TRUE(WaitUntilRequestsEnd(std::chrono::seconds(30)));
  EXPECT_TRUE(NoDialogNow());

  // One start toast and one outcome toast per installation, and its report among the dialogs.
  std::map<std::string, int> started;
  std::map<std::string, std::vector<Outcome>> outcomes;
  std::map<Outcome, int> totals;
  std::multiset<std::string> expectedReports;
  for (auto const& toast : host.ToastLog()) {
    ASSERT_EQ(toast.texts.size(), 1u);
    std::string const& text = toast.texts[0];
    if (text.starts_with("Started downloading ")) {
      ++started[text.substr(20)];
      continue;
    }
    std::string name;
    auto const outcome = OutcomeOf(text, name);
    ASSERT_NE(outcome, Outcome::Unknown) << text;
    outcomes[name].push_back(outcome);
    ++totals[outcome];
    expectedReports.insert(ReportFor(outcome, name));
  }
  for (int id = 1; id <= kInstallations; ++id) {
    EXPECT_EQ(started[Name(id)], 1) << Name(id);
    EXPECT_EQ(outcomes[Name(id)].size(), 1u) << Name(id);
  }
  EXPECT_EQ(totals[Outcome::Installed], kScriptedEach + kReal) << "every real package installs";
  EXPECT_EQ(totals[Outcome::Failed], kScriptedEach);
  EXPECT_EQ(totals[Outcome::Canceled], kScriptedEach);
  EXPECT_EQ(std::multiset<std::string>(reports.begin(), reports.end()), expectedReports);

  int current = 0;
  for (auto const& installed : fs::directory_iterator(StoreFolder())) {
    current += fs::exists(installed.path() / "current");
  }
  EXPECT_EQ(current, kReal);

  std::vector<std::string> names;
  for (int id = 1; id <= kInstallations; ++id) names.push_back(Name(id));
  EXPECT_EQ(ListedNames(), names) << "the newest load owns the list";
  EXPECT_TRUE(host.UnhandledErrors().empty()) << host.UnhandledErrors().front().message;
  EXPECT_EQ(impl::OpenHttpClientCount(), 0u);

  host.RunOnUi([&buttons] { buttons.clear(); });  // elements go on their own thread
}

// The same entry installed twice at once: the package manager lets one installation of a
// package change the store at a time, so both are reported (two toasts each, two report
// dialogs) and the store ends with that one version, whole, and nothing half-made beside it.
TEST_F(LoadTest, TheSamePackageTwiceAtOnceIsReportedTwiceAndInstalledOnce) {
  TrustPublisher(Publisher().certificatePem);
  auto const manifest =
      Corvanta::PackageTool::MakeManifest({"Corvanta.Load.Twice", "CN=Corvanta Load Publisher", "1.0.0.0", Name(1)});
  server->Respond("/api/app/1", JsonReply(RecordJson(1, Name(1))));
  // Slow enough that the second installation starts while the first still downloads.
  server->Respond("/appx/" + Name(1) + ".appx",
                  PackageReply(Corvanta::PackageTool::WritePackage(manifest, {{"readme.txt", "twice"}}, Publisher()))
                      .Delayed(std::chrono::milliseconds(300)));
  StartAndLoad("[" + RecordJson(1, Name(1)) + "]");

  ClickInstallButton(0);
  ClickInstallButton(0);
  auto const [questions, reports] = AnswerDialogs(2, std::chrono::seconds(30));
  EXPECT_EQ(questions, 2);
  EXPECT_THAT(reports, ElementsAre("Installed Load1 by Ada Works!", "Installed Load1 by Ada Works!"));
  ASSERT_TRUE(WaitUntilRequestsEnd());
  EXPECT_TRUE(NoDialogNow());

  std::vector<std::string> toasts;
  for (auto const& toast : host.ToastLog()) toasts.push_back(toast.texts.empty() ? "" : toast.texts[0]);
  EXPECT_THAT(toasts,
              ::testing::UnorderedElementsAre("Started downloading Load1", "Started downloading Load1",
                                              "Installed Load1 by Ada Works!", "Installed Load1 by Ada Works!"));

  fs::path const folder = StoreFolder() / "Corvanta.Load.Twice";
  std::vector<std::string> entries;
  for (auto const& entry : fs::directory_iterator(folder)) entries.push_back(entry.path().filename().string());
  EXPECT_THAT(entries, ::testing::UnorderedElementsAre("current", "1.0.0.0"));
  EXPECT_TRUE(fs::exists(folder / "1.0.0.0" / "readme.txt"));
  EXPECT_TRUE(host.UnhandledErrors().empty()) << host.UnhandledErrors().front().message;
}

}  // namespace
}  // namespace corvanta_test
