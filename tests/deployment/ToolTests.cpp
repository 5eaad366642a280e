// The tools that make packages by hand: make-publisher.sh (a self-signed publisher, made
// once) and make-package (a signed package from a folder), and a package they made being
// installed.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "DeploymentTest.h"
#include "server/ChildProcess.h"

namespace {

using namespace corvanta_test;
using winrt::Windows::Foundation::AsyncStatus;

// Runs the two tools as child processes, the way a user would, and judges them by exit status,
// error output and the files they leave. The fixture's server and store then show whether the
// result installs.
class Tools : public DeploymentTest {
 protected:
  static ChildProcess::Result MakePublisher(fs::path const& folder) {
    // Started through bash, so the script needs no execute permission of its own.
    return ChildProcess::Run({"bash", CORVANTA_MAKE_PUBLISHER, folder.string()});
  }
  // Takes the arguments by value because the program's path is put in front of them.
  static ChildProcess::Result MakePackage(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), CORVANTA_MAKE_PACKAGE);
    return ChildProcess::Run(arguments);
  }

  TemporaryFolder work;
};

unsigned Mode(fs::path const& path) {
  // Zeroed first, so if stat fails the mode is 0 and both checks that use it fail rather than read
  // garbage.
  struct stat info {};
  ::stat(path.c_str(), &info);
  // Drops the file type and keeps the permission bits: 0100600 becomes 0600.
  return info.st_mode & 07777;
}

TEST_F(Tools, PublisherIsMadeOnceAndItsPackageInstalls) {
  fs::path const keys = work.path() / "keys";
  auto const first = MakePublisher(keys);
  ASSERT_EQ(first.status, 0) << first.err;
  // Read before the second run, so the comparison shows whether that run wrote the files again.
  std::string const certificate = ReadText(keys / "publisher.pem");
  std::string const key = ReadText(keys / "publisher.key");
  auto const second = MakePublisher(keys);
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(ReadText(keys / "publisher.pem"), certificate) << "a second run made the certificate again";
  EXPECT_EQ(ReadText(keys / "publisher.key"), key);
  EXPECT_EQ(Mode(keys / "publisher.key"), 0600u);

  fs::path const payload = work.path() / "payload";
  fs::create_directories(payload / "bin");
  WriteText(payload / "readme.txt", "made by hand");
  WriteText(payload / "bin" / "tool", "#!/bin/sh\n");
  // The execute bit set here must survive packing and installing; it is checked at the end.
  fs::permissions(payload / "bin" / "tool", fs::perms::owner_all);
  fs::path const out = work.path() / "sample.appx";
  auto const made =
      MakePackage({"--name", "Corvanta.Sample", "--publisher", "CN=Corvanta Sample Publisher", "--version", "2.5.17.0",
                   "--display-name", "Sample", "--cert", (keys / "publisher.pem").string(), "--key",
                   (keys / "publisher.key").string(), "--out", out.string(), "--payload", payload.string()});
  ASSERT_EQ(made.status, 0) << made.err;

  // The publisher is new to this test's system, so it must be trusted before the installation
  // starts.
  WriteText(TrustedRoot() / "sample-publisher.pem", certificate);
  auto const ended = Install(ReadText(out));
  ASSERT_EQ(ended.status, AsyncStatus::Completed) << ended.errorText;
  fs::path const installed = StoreRoot() / "Corvanta.Sample" / "2.5.17.0";
  EXPECT_EQ(ReadText(installed / "readme.txt"), "made by hand");
  // 0100 is the owner's execute bit. The other bits are left open.
  EXPECT_NE(Mode(installed / "bin" / "tool") & 0100, 0u);
  EXPECT_NE(ReadText(installed / "AppxManifest.xml").find("<DisplayName>Sample</DisplayName>"), std::string::npos);
}

TEST_F(Tools, MakePackageRefusesWhatWouldMakeABadPackage) {
  fs::path const keys = work.path() / "keys";
  ASSERT_EQ(MakePublisher(keys).status, 0);
  // Both calls write to the same output path, so one check at the end covers them. The name and
  // version vary; the other arguments stay the same.
  auto const with = [&](std::string const& name, std::string const& version) {
    return MakePackage({"--name", name, "--publisher", "CN=Corvanta Sample Publisher", "--version", version,
                        "--display-name", "Sample", "--cert", (keys / "publisher.pem").string(), "--key",
                        (keys / "publisher.key").string(), "--out", (work.path() / "bad.appx").string()});
  };
  auto const badVersion = with("Corvanta.Sample", "1.2.3");
  EXPECT_EQ(badVersion.status, 1);
  EXPECT_NE(badVersion.err.find("make-package: the version \"1.2.3\" is not four numbers"), std::string::npos)
      << badVersion.err;
  // The version is valid this time, so the name is the only reason to refuse.
  auto const badName = with("../Sample", "1.2.3.0");
  EXPECT_EQ(badName.status, 1);
  EXPECT_NE(badName.err.find("the name \"../Sample\""), std::string::npos) << badName.err;
  // Refusing must not leave a package behind, not even a partial one.
  EXPECT_FALSE(fs::exists(work.path() / "bad.appx"));
}

}  // namespace
