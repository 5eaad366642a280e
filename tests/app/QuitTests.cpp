// Quitting while work is pending: list loads and record fetches waiting on a server that
// does not answer, dialogs open and queued, installations downloading or unpacking. The
// run ends as a quit always does: exit code 0, nothing routed as an unhandled error,
// every client closed, no staging folder left in the package store, and the quit does not
// wait out the HTTP client's time limit (the default, far longer than Quit's deadline).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "PackageWriter.h"
#include "PublisherCertificate.h"
#include "platform/deployment/DeploymentTestSettings.h"
#include "platform/foundation/UnhandledError.h"
#include "platform/web/HttpRuntime.h"
#include "platform/xaml/Button.h"
#include "platform/xaml/ListView.h"
#include "support/CatalogueFixture.h"
#include "support/CatalogueTestNames.h"
#include "support/ErrorSink.h"
#include "support/Signal.h"

namespace corvanta_test {
namespace {

namespace fs = std::filesystem;

// Long enough that no test ever sees the server answer: only the quit can end the wait.
constexpr auto kNever = std::chrono::minutes(10);

// Made once per process and then shared. The certificate registered in SetUp and the signature on
// each package must come from this same key; a key made anew on each call would not match.
Corvanta::PackageTool::PublisherKey const& Publisher() {
  static auto const key = Corvanta::PackageTool::MakeSelfSignedPublisher("Corvanta Quit Publisher");
  return key;
}

// Returns the signed package as a string, ready to be served as a reply. The CN in the manifest
// repeats the name the key was made with, so change both together. The identity also names the
// folder in the store: "Notes" becomes Corvanta.Quit.Notes.
std::string PackageNamed(std::string const& name) {
  auto const manifest =
      Corvanta::PackageTool::MakeManifest({"Corvanta.Quit." + name, "CN=Corvanta Quit Publisher", "1.0.0.0", name});
  return Corvanta::PackageTool::WritePackage(manifest, {{"readme.txt", "about " + name}}, Publisher());
}

// What an interrupted installation could leave in the store: staging folders and the next
// current record before its rename.
std::vector<std::string> Leftovers(fs::path const& store) {
  std::vector<std::string> found;
  std::error_code error;
  // A store that was never created has no leftovers; this is normal when the quit comes before any
  // installation writes to it.
  if (!fs::exists(store, error)) return found;
  for (auto const& item : fs::recursive_directory_iterator(store, error)) {
    auto const name = item.path().filename().string();
    // Staging folders are matched by a part of their name, the unfinished record by its whole
    // name, so a finished "current" is not reported.
    if (name.find(".staging-") != std::string::npos || name == "current.tmp") {
      found.push_back(fs::relative(item.path(), store).string());
    }
  }
  return found;
}

bool HasStaging(fs::path const& store) { return !Leftovers(store).empty(); }

// Starts each test with three listed entries whose packages the server can deliver. The cases
// below are free functions that receive the fixture from outside, so the inherited helpers they
// call are made public here.
class QuitTest : public CatalogueTest {
 protected:
  void SetUp() override {
    TrustPublisher(Publisher().certificatePem);
    for (auto const& name : {"Notes", "Atlas", "Chess"}) {
      server->Respond(std::string("/appx/") + name + ".appx", PackageReply(PackageNamed(name)));
    }
    // The order fixes the indexes used below: 0 is Notes, 1 is Atlas, 2 is Chess. This load is
    // also the server's first request, which the request counts in the cases include.
    StartAndLoad("[" + RecordJson(1, "Notes") + "," + RecordJson(2, "Atlas") + "," + RecordJson(3, "Chess") + "]");
    ASSERT_EQ(ListedApps().size(), 3u);
  }

 public:
  using CatalogueTest::ClickEntry;
  using CatalogueTest::ClickInstallButton;
  using CatalogueTest::PressLoad;
  using CatalogueTest::StoreFolder;
  using CatalogueTest::WaitForDialog;

  // Opens entry `index`'s details and chooses Install.
  void Install(std::uint32_t index) {
    ClickEntry(index);
    // A failed ASSERT leaves only this function, not its caller; the calling test has to notice
    // the failure itself.
    ASSERT_TRUE(WaitForDialog());
    host.PressKey(Key::Enter);
  }
  bool RequestArrivedFor(std::string const& target) {
    // Polls, because the request is sent some time after the click. The target must match exactly,
    // so requests for other paths do not end the wait.
    return ::corvanta_test::WaitUntil([&] {
      for (auto const& request : server->Requests()) {
        if (request.target == target) return true;
      }
      return false;
    });
  }
  bool ToastsReach(std::size_t count) {
    return ::corvanta_test::WaitUntil([&] { return host.ToastLog().size() >= count; });
  }

  HttpsFixture& Server() { return *server; }
  impl::TestHost& Host() { return host; }
};

struct PendingCase {
  std::string name;
  // Brings the running application to the pending state; fails the test when it cannot.
  std::function<void(QuitTest&)> pend;
};

// Lets the test framework print a case by its name; otherwise it would dump the bytes of the
// struct.
void PrintTo(PendingCase const& c, std::ostream* out) { *out << c.name; }

class QuitPendingTest : public QuitTest, public ::testing::WithParamInterface<PendingCase> {};

TEST_P(QuitPendingTest, EndsCleanlyAtOnce) {
  ScopedErrorSink afterTheRun;  // what is routed once the run has handed the route back
  GetParam().pend(*this);
  // A failed ASSERT inside `pend` only returns from that lambda. Without this check the test would
  // go on to quit an application that never reached the pending state.
  if (HasFatalFailure()) return;

  EXPECT_EQ(host.Quit(), std::optional<int>(0)) << "the quit must not wait out the HTTP time limit";
  // The message after << is evaluated only when the check fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(host.UnhandledErrors().empty()) << host.UnhandledErrors().front().message;
  EXPECT_TRUE(afterTheRun.Errors().empty()) << afterTheRun.Errors().front().message;
  EXPECT_EQ(impl::OpenHttpClientCount(), 0u) << "every waiting flow's client is disposed";
  EXPECT_THAT(Leftovers(StoreFolder()), ::testing::IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Pending, QuitPendingTest,
    ::testing::Values(
        PendingCase{"ListLoadAwaitingAReply",
                    [](QuitTest& app) {
                      // Replaces the list reply only now, after SetUp has loaded the entries; set
                      // earlier, it would have held up that load too.
                      app.Server().Respond("/api/apps", JsonReply("[]").Delayed(kNever));
                      app.PressLoad();
                      // Two requests: the load in SetUp and this one.
                      ASSERT_TRUE(app.Server().WaitForRequests(2));
                    }},
        PendingCase{"ManyListLoadsAwaitingReplies",
                    [](QuitTest& app) {
                      app.Server().Respond("/api/apps", JsonReply("[]").Delayed(kNever));
                      for (int i = 0; i < 8; ++i) app.PressLoad();
                      // Nine requests: one from SetUp and eight from the loop.
                      ASSERT_TRUE(app.Server().WaitForRequests(9));
                    }},
        PendingCase{"RecordFetchAwaitingAReply",
                    [](QuitTest& app) {
                      app.Server().Respond("/api/app/1", JsonReply(RecordJson(1, "Notes")).Delayed(kNever));
                      app.ClickInstallButton(0);
                      ASSERT_TRUE(app.RequestArrivedFor("/api/app/1"));
                    }},
        PendingCase{"DetailsDialogOpen",
                    [](QuitTest& app) {
                      app.ClickEntry(0);
                      ASSERT_TRUE(app.WaitForDialog());
                    }},
        PendingCase{"QuestionOpenAndAnotherQueued",
                    [](QuitTest& app) {
                      // Both fetches get the same Notes record. That is enough, since the case
                      // needs just one question open and one waiting behind it.
                      app.Server().RespondToAny(JsonReply(RecordJson(1, "Notes")));
                      app.ClickInstallButton(0);
                      app.ClickInstallButton(1);
                      ASSERT_TRUE(app.WaitForDialog());
                      ASSERT_TRUE(::corvanta_test::WaitUntil([&] { return app.Host().QueuedDialogCount() == 1; }));
                    }},
        PendingCase{"ReportDialogOpenAndOthersQueued",
                    [](QuitTest& app) {
                      // One scripted outcome for each of the three installations, so they end at
                      // once and their reports pile up.
                      impl::DeploymentTestSettings::ScriptOutcome({AsyncStatus::Completed, S_OK, ""}, 3);
                      // All three details dialogs asked for first, so the reports queue behind them.
                      for (std::uint32_t i = 0; i < 3; ++i) app.ClickEntry(i);
                      for (int i = 0; i < 3; ++i) {
                        ASSERT_TRUE(app.WaitForDialog());
                        app.Host().PressKey(Key::Enter);
                      }
                      // Six toasts: a start and an outcome for each of the three installations.
                      // The outcome toast comes before its report dialog, so the queue is still
                      // polled below: one report is open and two wait.
                      ASSERT_TRUE(app.ToastsReach(6));
                      ASSERT_TRUE(::corvanta_test::WaitUntil([&] { return app.Host().QueuedDialogCount() == 2; }));
                    }},
        PendingCase{"PackageDownloadAwaitingAReply",
                    [](QuitTest& app) {
                      app.Server().Respond("/appx/Notes.appx", PackageReply(PackageNamed("Notes")).Delayed(kNever));
                      app.Install(0);
                      ASSERT_TRUE(app.RequestArrivedFor("/appx/Notes.appx"));
                    }},
        PendingCase{"PackageDownloadTrickling",
                    [](QuitTest& app) {
                      // Unlike the delayed reply above, this one is sent in small pieces, so the
                      // quit meets a download in progress rather than a silent server.
                      app.Server().Respond(
                          "/appx/Notes.appx",
                          PackageReply(PackageNamed("Notes")).Trickled(16, std::chrono::milliseconds(500)));
                      app.Install(0);
                      ASSERT_TRUE(app.RequestArrivedFor("/appx/Notes.appx"));
                    }},
        PendingCase{"UnpackPaused",
                    [](QuitTest& app) {
                      // Set before the installation starts. Without the pause this tiny package
                      // could be unpacked before the quit arrives; the staging folder in the store
                      // shows that the pause point is near.
                      impl::DeploymentTestSettings::InjectFault(impl::DeploymentFault::PauseMidUnpack);
                      app.Install(0);
                      ASSERT_TRUE(::corvanta_test::WaitUntil([&] { return HasStaging(app.StoreFolder()); }))
                          << "the installation never reached its unpacking";
                    }},
        PendingCase{"InstallationJustChosen", [](QuitTest& app) { app.Install(1); }},
        PendingCase{"AllAtOnce",
                    [](QuitTest& app) {
                      impl::DeploymentTestSettings::InjectFault(impl::DeploymentFault::PauseMidUnpack);
                      app.Install(0);
                      ASSERT_TRUE(::corvanta_test::WaitUntil([&] { return HasStaging(app.StoreFolder()); }));
                      // Atlas is held at its download while Notes stays in its unpacking, so the
                      // quit has to end two installations at different stages.
                      app.Server().Respond("/appx/Atlas.appx", PackageReply(PackageNamed("Atlas")).Delayed(kNever));
                      app.Install(1);
                      ASSERT_TRUE(app.RequestArrivedFor("/appx/Atlas.appx"));
                      app.ClickEntry(2);
                      ASSERT_TRUE(app.WaitForDialog());
                      // The list load comes last because a load empties the list, and the entries
                      // must still be there to be clicked above.
                      app.Server().Respond("/api/apps", JsonReply("[]").Delayed(kNever));
                      app.PressLoad();
                      // Four requests: the list load in SetUp, the two packages and this list
                      // load.
                      ASSERT_TRUE(app.Server().WaitForRequests(4));
                    }}),
    [](auto const& param) { return param.param.name; });

TEST_F(QuitTest, AnInstallationCanceledByTheQuitLeavesTheStoreAsItWasAndTheNextRunInstalls) {
  impl::DeploymentTestSettings::InjectFault(impl::DeploymentFault::PauseMidUnpack);
  Install(0);
  // Quitting before the staging folder exists would prove nothing about cleaning up a
  // half-unpacked package.
  ASSERT_TRUE(::corvanta_test::WaitUntil([&] { return HasStaging(StoreFolder()); }));
  ASSERT_EQ(host.Quit(), std::optional<int>(0));
  EXPECT_FALSE(fs::exists(StoreFolder() / "Corvanta.Quit.Notes" / "current")) << "nothing was made current";

  // The next run of the same process goes on as usual.
  StartWithStoreAndLoad();
  Install(0);
  // Install has already answered the details dialog, so the next one to appear is the report.
  auto report = WaitForDialog();
  ASSERT_TRUE(report);
  EXPECT_EQ(report->content, "Installed Notes by Ada Works!");
  host.PressKey(Key::Enter);
  EXPECT_TRUE(fs::exists(StoreFolder() / "Corvanta.Quit.Notes" / "current"));
  EXPECT_THAT(Leftovers(StoreFolder()), ::testing::IsEmpty());
}

}  // namespace
}  // namespace corvanta_test
