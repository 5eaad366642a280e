// make-certs.sh: a local authority and a server certificate that OpenSSL verifies for both
// loopback names, made once and then kept.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "ServerProcess.h"
#include "TestFiles.h"

namespace corvanta_test {
namespace {

// What a complete run leaves behind. Contents() and the default-folder test go through this list,
// so a file the script gains must be added here to be covered.
constexpr char const* kFiles[] = {"ca.pem", "ca.key", "server.pem", "server.key"};

// GoogleTest makes a new fixture object for each test, so a test starts with its own folder and no
// certificates from another one.
class MakeCerts : public ::testing::Test {
 protected:
  // Gives back the whole result instead of asserting, so that a test can run the script twice and
  // look at the status and the error text of either run.
  ChildProcess::Result Make(std::vector<std::string> const& environment = {}) {
    return ChildProcess::Run({"bash", (ServerSourceFolder() / "make-certs.sh").string(), Certs().string()},
                             environment);
  }
  // Nothing here creates state or certs, so the script has to make the missing parent folders
  // itself.
  std::filesystem::path Certs() const { return folder.path() / "state" / "certs"; }

  // Maps file name to content, so two snapshots can be compared whole or file by file.
  std::map<std::string, std::string> Contents() const {
    std::map<std::string, std::string> contents;
    for (char const* name : kFiles) contents[name] = ReadFile(Certs() / name);
    return contents;
  }

  // `openssl verify` as a TLS client checks a server: purpose, chain and the name asked for.
  int Verify(char const* option, char const* name) {
    // The option and the name go together, as in -verify_ip 127.0.0.1. The result is the exit
    // status of openssl, where 0 means verified.
    return ChildProcess::Run({"openssl", "verify", "-x509_strict", "-purpose", "sslserver", option, name, "-CAfile",
                              (Certs() / "ca.pem").string(), (Certs() / "server.pem").string()})
        .status;
  }

  TemporaryFolder folder;
};

TEST_F(MakeCerts, MakesAServerCertificateThatVerifiesForBothLoopbackNamesOnly) {
  auto made = Make();
  ASSERT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(Verify("-verify_hostname", "localhost"), 0);
  EXPECT_EQ(Verify("-verify_ip", "127.0.0.1"), 0);
  EXPECT_NE(Verify("-verify_hostname", "example.org"), 0);
  EXPECT_NE(Verify("-verify_ip", "127.0.0.2"), 0);
}

// Clients refuse server certificates valid for longer than 825 days.
TEST_F(MakeCerts, ValidForAtMost825Days) {
  ASSERT_EQ(Make().status, 0);
  for (char const* name : {"ca.pem", "server.pem"}) {
    // With -checkend N, openssl exits with 1 if the certificate will have expired N seconds from
    // now and with 0 if it will still be valid. N is 825 * 86400 + 60 = 71280060, so a certificate
    // made a moment ago for exactly 825 days passes with a minute to spare.
    auto inWindow = ChildProcess::Run(
        {"openssl", "x509", "-noout", "-in", (Certs() / name).string(), "-checkend", std::to_string(825 * 86400 + 60)});
    EXPECT_EQ(inWindow.status, 1) << name << " is still valid after 825 days";
  }
}

TEST_F(MakeCerts, KeysAreReadableByTheirOwnerOnly) {
  ASSERT_EQ(Make().status, 0);
  for (char const* name : {"ca.key", "server.key"}) {
    struct stat status {};
    ASSERT_EQ(::stat((Certs() / name).c_str(), &status), 0);
    // The mask drops the file type bits but keeps setuid, setgid and sticky, so those must be
    // clear as well.
    EXPECT_EQ(status.st_mode & 07777, 0600u) << name;
  }
}

TEST_F(MakeCerts, ASecondRunChangesNothing) {
  ASSERT_EQ(Make().status, 0);
  auto before = Contents();
  auto again = Make();
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.err, "");
  EXPECT_EQ(Contents(), before);
}

TEST_F(MakeCerts, MakesAMissingServerCertificateAgainUnderTheSameAuthority) {
  ASSERT_EQ(Make().status, 0);
  auto before = Contents();
  std::filesystem::remove(Certs() / "server.pem");
  ASSERT_EQ(Make().status, 0);
  auto after = Contents();
  EXPECT_EQ(after["ca.pem"], before["ca.pem"]);
  // The key is replaced along with the certificate, although only the certificate was removed.
  EXPECT_NE(after["server.key"], before["server.key"]);
  EXPECT_EQ(Verify("-verify_hostname", "localhost"), 0);
}

// An authority without its key cannot sign, so both are made again, and the server's with them.
TEST_F(MakeCerts, MakesEverythingAgainWhenTheAuthorityIsIncomplete) {
  ASSERT_EQ(Make().status, 0);
  auto before = Contents();
  // ca.pem stays in place, so its presence alone must not make the script take the authority as
  // complete.
  std::filesystem::remove(Certs() / "ca.key");
  ASSERT_EQ(Make().status, 0);
  auto after = Contents();
  EXPECT_NE(after["ca.pem"], before["ca.pem"]);
  EXPECT_NE(after["server.pem"], before["server.pem"]);
  // Passes only if the new server certificate was signed by the new authority, not merely if both
  // files changed.
  EXPECT_EQ(Verify("-verify_hostname", "localhost"), 0);
}

TEST_F(MakeCerts, DefaultsToTheUsersStateFolder) {
  // No folder is given, so the script picks its default. Setting XDG_STATE_HOME for the child
  // keeps the test out of the real state folder of whoever runs it.
  auto made = ChildProcess::Run({"bash", (ServerSourceFolder() / "make-certs.sh").string()},
                                {"XDG_STATE_HOME=" + (folder.path() / "xdg").string()});
  ASSERT_EQ(made.status, 0) << made.err;
  for (char const* name : kFiles) {
    EXPECT_TRUE(std::filesystem::is_regular_file(folder.path() / "xdg" / "corvanta" / "certs" / name)) << name;
  }
}

}  // namespace
}  // namespace corvanta_test
