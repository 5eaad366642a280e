// Installations interrupted as if the process had died: what they leave is the old version,
// still current and whole, plus leftovers that the package manager removes when it next
// starts (the first package manager of a run, or the next installation).

#include <gtest/gtest.h>

#include <ostream>

#include "DeploymentTest.h"

namespace {

using namespace corvanta_test;
using winrt::impl::DeploymentFault;
using winrt::Windows::Foundation::AsyncStatus;

enum class NextStart { NewRun, NextInstallation };

struct FaultCase {
  char const* name;
  DeploymentFault point;
  NextStart next;
};

void PrintTo(FaultCase const& c, std::ostream* os) { *os << c.name; }

class Interrupted : public DeploymentTest, public ::testing::WithParamInterface<FaultCase> {
 protected:
  // What the interruption left in the package's folder, as the test expects it.
  void ExpectLeftovers(DeploymentFault point) const {
    EXPECT_EQ(ReadText(PackageFolder() / "current"), "1.0.0.0\n") << "the old version is no longer current";
    EXPECT_EQ(ReadText(PackageFolder() / "1.0.0.0" / "readme.txt"), "old");
    switch (point) {
      case DeploymentFault::AfterDownload:
        EXPECT_TRUE(StagingFolders().empty());
        break;
      case DeploymentFault::MidUnpack: {
        auto const staging = StagingFolders();
        ASSERT_EQ(staging.size(), 1u);
        // The first entry is there, as the interruption left it.
        EXPECT_TRUE(fs::exists(staging[0] / "AppxManifest.xml"));
        break;
      }
      case DeploymentFault::AfterStagingRenamed:
        EXPECT_TRUE(fs::is_directory(PackageFolder() / "1.1.0.0"));
        EXPECT_TRUE(StagingFolders().empty());
        EXPECT_FALSE(fs::exists(PackageFolder() / "current.tmp"));
        break;
      case DeploymentFault::BeforeFinalRename:
        EXPECT_TRUE(fs::is_directory(PackageFolder() / "1.1.0.0"));
        EXPECT_EQ(ReadText(PackageFolder() / "current.tmp"), "1.1.0.0\n");
        break;
      case DeploymentFault::AfterFinalRename:  // ends with the new version current: not a case here
      case DeploymentFault::PauseMidUnpack:
        break;
    }
  }
};

TEST_P(Interrupted, LeavesTheOldVersionAndNothingAfterTheNextStart) {
  auto const& c = GetParam();
  ASSERT_EQ(Install(Package("1.0.0.0", "old")).status, AsyncStatus::Completed);
  auto const before = Listing(PackageFolder());

  winrt::impl::DeploymentTestSettings::InjectFault(c.point);
  auto const ended = Await(Start(Serve(Package("1.1.0.0", "new"), "new.appx")));
  ASSERT_EQ(ended.status, AsyncStatus::Error);
  EXPECT_EQ(ended.errorCode, E_ABORT);
  EXPECT_EQ(ended.extendedErrorCode, E_ABORT);
  EXPECT_NE(ended.errorText.find("was interrupted"), std::string::npos) << ended.errorText;
  ExpectLeftovers(c.point);

  if (c.next == NextStart::NewRun) {
    // The end of the run leaves an interrupted installation's leftovers alone, as a
    // process that died would have; the next run's first package manager removes them.
    winrt::impl::ShutdownDeployments();
    ExpectLeftovers(c.point);
    winrt::Windows::Management::Deployment::PackageManager const manager;
  } else {
    auto const other = Corvanta::PackageTool::WritePackage(Manifest("1.0.0.0", PublisherName(), "Corvanta.Other"),
                                                           Payload(), Publisher());
    ASSERT_EQ(Await(Start(Serve(other, "other.appx"))).status, AsyncStatus::Completed);
  }
  EXPECT_EQ(Listing(PackageFolder()), before);

  // Nothing left in the way of the same installation done again.
  ASSERT_EQ(Await(Start(Serve(Package("1.1.0.0", "new"), "new.appx"))).status, AsyncStatus::Completed);
  EXPECT_EQ(ReadText(PackageFolder() / "current"), "1.1.0.0\n");
  EXPECT_EQ(ReadText(PackageFolder() / "1.1.0.0" / "readme.txt"), "new");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Interrupted,
    ::testing::Values(
        FaultCase{"AfterDownloadThenNewRun", DeploymentFault::AfterDownload, NextStart::NewRun},
        FaultCase{"MidUnpackThenNewRun", DeploymentFault::MidUnpack, NextStart::NewRun},
        FaultCase{"MidUnpackThenNextInstallation", DeploymentFault::MidUnpack, NextStart::NextInstallation},
        FaultCase{"AfterStagingRenamedThenNewRun", DeploymentFault::AfterStagingRenamed, NextStart::NewRun},
        FaultCase{"BeforeFinalRenameThenNewRun", DeploymentFault::BeforeFinalRename, NextStart::NewRun},
        FaultCase{"BeforeFinalRenameThenNextInstallation", DeploymentFault::BeforeFinalRename,
                  NextStart::NextInstallation}),
    [](auto const& tested) { return std::string(tested.param.name); });

TEST_F(DeploymentTest, FirstInstallationInterruptedLeavesNoPackageFolderAfterTheNextStart) {
  winrt::impl::DeploymentTestSettings::InjectFault(DeploymentFault::MidUnpack);
  ASSERT_EQ(Install(Package()).errorCode, E_ABORT);
  ASSERT_EQ(StagingFolders().size(), 1u);
  winrt::impl::ShutdownDeployments();
  winrt::Windows::Management::Deployment::PackageManager const manager;
  EXPECT_FALSE(fs::exists(PackageFolder()));
}

}  // namespace
