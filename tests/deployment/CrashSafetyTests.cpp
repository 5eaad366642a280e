// Installations ended by SIGKILL at chosen moments: the test runs its own binary again as a
// child that installs into the test's store and holds at the moment (or is still
// downloading), kills it there, and then finds in the store either the old version or the
// new one, each whole, and after the next start of a package manager nothing else.

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <ostream>
#include <set>

#include "DeploymentTest.h"
#include "server/ChildProcess.h"

namespace {

using namespace corvanta_test;
using winrt::impl::DeploymentFault;
using winrt::impl::DeploymentTestSettings;
using winrt::Windows::Foundation::AsyncStatus;

constexpr char kChildTest[] = "CrashSafetyChild.DISABLED_InstallsUntilKilled";
constexpr char kStoreVariable[] = "CORVANTA_CRASH_STORE";
constexpr char kTrustedVariable[] = "CORVANTA_CRASH_TRUSTED";
constexpr char kRouteVariable[] = "CORVANTA_CRASH_ROUTE";
constexpr char kUrlVariable[] = "CORVANTA_CRASH_URL";
constexpr char kHoldVariable[] = "CORVANTA_CRASH_HOLD";
constexpr char kMarkerVariable[] = "CORVANTA_CRASH_MARKER";

std::string Variable(char const* name) {
  char const* value = std::getenv(name);
  return value ? value : "";
}

// The child's side, run only by the tests below (hence disabled): installs the package the
// environment names into the store it names, holding at the point it names, and waits to
// be killed. Ending any other way is a failure the parent reports.
TEST(CrashSafetyChild, DISABLED_InstallsUntilKilled) {
  std::string const store = Variable(kStoreVariable);
  ASSERT_FALSE(store.empty()) << "run by the CrashSafety tests, which set " << kStoreVariable;
  winrt::impl::HttpTestSettings::SetRoute("localhost:8443", Variable(kRouteVariable));
  DeploymentTestSettings::SetPackageStore(store);
  DeploymentTestSettings::SetTrustedPublishers(Variable(kTrustedVariable));
  if (std::string const hold = Variable(kHoldVariable); !hold.empty()) {
    DeploymentTestSettings::HoldAt(static_cast<DeploymentFault>(std::stoi(hold)), Variable(kMarkerVariable));
  }
  auto const operation = DeploymentTest::Start(Variable(kUrlVariable));
  auto const done = std::make_shared<Signal>();
  operation.Completed([done](auto const&, AsyncStatus) { done->Raise(); });
  if (done->Wait(std::chrono::seconds(60))) {
    auto const ended = DeploymentTest::Read(operation);
    ADD_FAILURE() << "the installation ended before it was killed, with status " << static_cast<int>(ended.status)
                  << ": " << ended.errorText;
  } else {
    ADD_FAILURE() << "nobody killed the installation";
  }
}

fs::path OwnBinary() {
  std::error_code error;
  auto const path = fs::read_symlink("/proc/self/exe", error);
  if (error) throw std::runtime_error("cannot find the test binary: " + error.message());
  return path;
}

enum class Survivor { Old, New };

struct CrashCase {
  char const* name;
  bool upgrade;                         // else the first installation of the package
  std::optional<DeploymentFault> hold;  // none: killed while the package downloads
  Survivor survivor;
};

void PrintTo(CrashCase const& c, std::ostream* os) { *os << c.name; }

// A test that runs installations in a child process of its own and kills it.
class ChildInstallTest : public DeploymentTest {
 protected:
  // The two versions differ in which files they hold, not only in what the files say.
  static std::string OldPackage() {
    return Corvanta::PackageTool::WritePackage(
        Manifest("1.0.0.0"), {{"readme.txt", "old"}, {"old-only.txt", "only in 1.0"}, {"bin/notes", "#!old", 0100755}},
        Publisher());
  }
  static std::string NewPackage() {
    std::vector<PackageEntry> payload = {{"readme.txt", "new"}, {"bin/notes", "#!new", 0100755}};
    for (int i = 0; i < 8; ++i) payload.push_back({"assets/part" + std::to_string(i), std::string(20000, 'a' + i)});
    return Corvanta::PackageTool::WritePackage(Manifest("1.1.0.0"), payload, Publisher());
  }

  // Installs `bytes` into a store of its own and gives that store's package folder.
  fs::path ReferenceInstall(std::string const& bytes, std::string const& storeName) {
    fs::path const store = folder.path() / storeName;
    DeploymentTestSettings::SetPackageStore(store);
    EXPECT_EQ(Await(Start(Serve(bytes, storeName + ".appx"))).status, AsyncStatus::Completed);
    DeploymentTestSettings::SetPackageStore(StoreRoot());
    return store / kName;
  }

  // Starts the child that installs from `url`, holding at `hold`.
  std::unique_ptr<ChildProcess> StartChild(std::string const& url, std::optional<DeploymentFault> hold) {
    std::vector<std::string> environment = {
        std::string(kStoreVariable) + "=" + StoreRoot().string(),
        std::string(kTrustedVariable) + "=" + TrustedRoot().string(),
        std::string(kRouteVariable) + "=" + server.HostAndPort(),
        std::string(kUrlVariable) + "=" + url,
        std::string(kMarkerVariable) + "=" + Marker().string(),
        "SSL_CERT_FILE=" + server.CaFile(),
    };
    if (hold) environment.push_back(std::string(kHoldVariable) + "=" + std::to_string(static_cast<int>(*hold)));
    return std::make_unique<ChildProcess>(
        std::vector<std::string>{OwnBinary().string(), std::string("--gtest_filter=") + kChildTest,
                                 "--gtest_also_run_disabled_tests"},
        ChildOut(), ChildErr(), environment);
  }

  // Waits until `reached` holds while the child runs; false (with the child's output) when
  // the child ended first or the deadline passed.
  ::testing::AssertionResult WaitWhileRunning(ChildProcess& child, std::function<bool()> const& reached) const {
    bool ended = false;
    bool const ok = WaitUntil(
        [&] {
          if (reached()) return true;
          ended = !child.Running();
          return ended;
        },
        std::chrono::seconds(60));
    if (ok && !ended) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << (ended ? "the child ended first" : "the child never got there")
                                         << "; its output:\n"
                                         << ReadText(ChildOut()) << ReadText(ChildErr());
  }

  static void Kill(ChildProcess& child) {
    child.Signal(SIGKILL);
    EXPECT_EQ(child.Wait(), 128 + SIGKILL);
  }

  // What lies in the store's root besides the package's folder: its lock at most.
  std::set<std::string> OtherStoreEntries() const {
    std::set<std::string> names;
    std::error_code error;
    for (auto const& item : fs::directory_iterator(StoreRoot(), error)) {
      auto const name = item.path().filename().string();
      if (name != kName && name != ".lock") names.insert(name);
    }
    return names;
  }

  fs::path Marker() const { return folder.path() / "held"; }
  fs::path ChildOut() const { return folder.path() / "child.out"; }
  fs::path ChildErr() const { return folder.path() / "child.err"; }
};

class CrashSafety : public ChildInstallTest, public ::testing::WithParamInterface<CrashCase> {};

TEST_P(CrashSafety, LeavesOneWholeVersionAndNothingElseAfterTheNextStart) {
  auto const& c = GetParam();
  std::string const oldPackage = OldPackage();
  std::string const newPackage = NewPackage();
  fs::path const oldReference = ReferenceInstall(oldPackage, "reference-old");
  fs::path const newReference = ReferenceInstall(newPackage, "reference-new");
  if (c.upgrade) {
    ASSERT_EQ(Install(oldPackage).status, AsyncStatus::Completed);
  }
  // The child runs the next start of this store: this process's package manager starts it
  // afresh after the kill.
  winrt::impl::ShutdownDeployments();

  std::string const newUrl = std::string(kServer) + "/appx/new.appx";
  Reply reply(200, {{"Content-Type", "application/vnd.ms-appx"}}, newPackage);
  if (!c.hold) reply.Trickled(16, std::chrono::milliseconds(200));  // most of a minute: in flight when killed
  server.Respond("/appx/new.appx", reply);
  std::size_t const requestsBefore = server.Requests().size();

  auto const child = StartChild(newUrl, c.hold);
  if (c.hold) {
    ASSERT_TRUE(WaitWhileRunning(*child, [&] { return fs::exists(Marker()); }));
  } else {
    ASSERT_TRUE(WaitWhileRunning(*child, [&] { return server.Requests().size() > requestsBefore; }));
  }
  Kill(*child);

  // What a reader finds through current: one version, whole.
  bool const oldSurvives = c.survivor == Survivor::Old;
  if (oldSurvives && !c.upgrade) {
    EXPECT_FALSE(fs::exists(PackageFolder() / "current")) << "a version became current";
  } else {
    std::string const version = oldSurvives ? "1.0.0.0" : "1.1.0.0";
    EXPECT_EQ(ReadText(PackageFolder() / "current"), version + "\n");
    EXPECT_EQ(Listing(PackageFolder() / version), Listing((oldSurvives ? oldReference : newReference) / version));
  }

  // The next start removes everything else.
  winrt::Windows::Management::Deployment::PackageManager const manager;
  if (oldSurvives && !c.upgrade) {
    EXPECT_FALSE(fs::exists(PackageFolder())) << ::testing::PrintToString(Listing(PackageFolder()));
  } else {
    EXPECT_EQ(Listing(PackageFolder()), Listing(oldSurvives ? oldReference : newReference));
  }
  EXPECT_TRUE(OtherStoreEntries().empty()) << ::testing::PrintToString(OtherStoreEntries());

  // Nothing is in the way of the same installation done again.
  server.Respond("/appx/new.appx", Reply(200, {{"Content-Type", "application/vnd.ms-appx"}}, newPackage));
  ASSERT_EQ(Await(Start(newUrl)).status, AsyncStatus::Completed);
  EXPECT_EQ(Listing(PackageFolder()), Listing(newReference));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CrashSafety,
    ::testing::Values(CrashCase{"FirstWhileDownloading", false, std::nullopt, Survivor::Old},
                      CrashCase{"FirstMidUnpack", false, DeploymentFault::MidUnpack, Survivor::Old},
                      CrashCase{"FirstAfterStagingRenamed", false, DeploymentFault::AfterStagingRenamed, Survivor::Old},
                      CrashCase{"FirstBeforeFinalRename", false, DeploymentFault::BeforeFinalRename, Survivor::Old},
                      CrashCase{"FirstAfterFinalRename", false, DeploymentFault::AfterFinalRename, Survivor::New},
                      CrashCase{"UpgradeWhileDownloading", true, std::nullopt, Survivor::Old},
                      CrashCase{"UpgradeMidUnpack", true, DeploymentFault::MidUnpack, Survivor::Old},
                      CrashCase{"UpgradeAfterStagingRenamed", true, DeploymentFault::AfterStagingRenamed,
                                Survivor::Old},
                      CrashCase{"UpgradeBeforeFinalRename", true, DeploymentFault::BeforeFinalRename, Survivor::Old},
                      CrashCase{"UpgradeAfterFinalRename", true, DeploymentFault::AfterFinalRename, Survivor::New}),
    [](auto const& tested) { return std::string(tested.param.name); });

// Another process's installation holds the store (paused mid-unpack) while this one waits
// for it; killing the holder lets this one go on, and it clears what the holder left.
TEST_F(ChildInstallTest, InstallationWaitingForAKilledProcessGoesOn) {
  std::string const newPackage = NewPackage();
  fs::path const newReference = ReferenceInstall(newPackage, "reference-new");
  ASSERT_EQ(Install(OldPackage()).status, AsyncStatus::Completed);
  winrt::impl::ShutdownDeployments();

  server.Respond("/appx/held.appx",
                 Reply(200, {{"Content-Type", "application/vnd.ms-appx"}}, Package("1.0.5.0", "held")));
  auto const child = StartChild(std::string(kServer) + "/appx/held.appx", DeploymentFault::MidUnpack);
  ASSERT_TRUE(WaitWhileRunning(*child, [&] { return fs::exists(Marker()); }));

  // Delayed, so that the progress handler is set before anything is reported.
  server.Respond(
      "/appx/new.appx",
      Reply(200, {{"Content-Type", "application/vnd.ms-appx"}}, newPackage).Delayed(std::chrono::milliseconds(200)));
  auto const waiting = Start(std::string(kServer) + "/appx/new.appx");
  auto const verified = std::make_shared<Signal>();
  waiting.Progress([verified](auto const&, winrt::Windows::Management::Deployment::DeploymentProgress const& p) {
    if (p.percentage >= 50) verified->Raise();  // checked whole: next it waits for the store
  });
  ASSERT_TRUE(verified->Wait(std::chrono::seconds(60)));
  EXPECT_EQ(waiting.Status(), AsyncStatus::Started);
  Kill(*child);
  auto const ended = Await(waiting);
  ASSERT_EQ(ended.status, AsyncStatus::Completed) << ended.errorText;
  EXPECT_EQ(Listing(PackageFolder()), Listing(newReference));
  EXPECT_TRUE(OtherStoreEntries().empty()) << ::testing::PrintToString(OtherStoreEntries());
}

}  // namespace
