// Installing packages: what a good package leaves in the store, and what a second
// installation of the same package name does to what is installed.

#include <gtest/gtest.h>

#include <ostream>

#include <sys/stat.h>

#include "DeploymentTest.h"

namespace {

using namespace corvanta_test;
using winrt::Windows::Foundation::AsyncStatus;
using winrt::Windows::Management::Deployment::DeploymentProgress;
using winrt::Windows::Management::Deployment::DeploymentProgressState;

class Installing : public DeploymentTest {};

// Looks at the owner's execute bit. A path that cannot be read gives false, the same as a file
// without the bit, so a test that expects false has to show by other means that the file exists.
bool IsExecutable(fs::path const& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && (info.st_mode & S_IXUSR) != 0;
}

TEST_F(Installing, GoodPackageIsUnpackedAndMadeCurrent) {
  auto const ended = Install(Package("1.2.0.0"));
  ASSERT_EQ(ended.status, AsyncStatus::Completed) << ended.errorText;
  EXPECT_TRUE(ended.registered);
  EXPECT_EQ(ended.errorText, "");
  EXPECT_EQ(ended.extendedErrorCode, S_OK);
  EXPECT_EQ(ended.errorCode, S_OK);

  auto const requests = server.Requests();
  // The whole package has to come from a single download, with no second fetch for its manifest or
  // signature.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/appx/notes.appx");

  // The package's folder holds the current record and that one version, nothing else.
  std::vector<std::string> top;
  for (auto const& item : fs::directory_iterator(PackageFolder())) top.push_back(item.path().filename().string());
  // A directory iterator gives no fixed order, so the names are sorted before they are compared.
  std::sort(top.begin(), top.end());
  EXPECT_EQ(top, (std::vector<std::string>{"1.2.0.0", "current"}));
  EXPECT_EQ(ReadText(PackageFolder() / "current"), "1.2.0.0\n");

  auto const version = PackageFolder() / "1.2.0.0";
  EXPECT_EQ(ReadText(version / "AppxManifest.xml"), Manifest("1.2.0.0"));
  EXPECT_EQ(ReadText(version / "readme.txt"), "hello");
  EXPECT_EQ(ReadText(version / "bin" / "notes"), "#!/bin/sh\necho hello\n");
  // Payload() gives bin/notes the mode 0100755 and readme.txt none, so the bit must come from the
  // package's entry and not be set on everything unpacked.
  EXPECT_TRUE(IsExecutable(version / "bin" / "notes"));
  EXPECT_FALSE(IsExecutable(version / "readme.txt"));
  EXPECT_TRUE(fs::exists(version / "AppxBlockMap.xml"));
  EXPECT_TRUE(fs::exists(version / "AppxSignature.p7s"));

  auto const identity = ReadText(version / "AppxIdentity");
  // The closing newline is part of the search, so a longer value that merely begins with the
  // expected one does not match. The block map's hash is checked for presence alone.
  EXPECT_NE(identity.find("Name=Corvanta.Notes\n"), std::string::npos) << identity;
  EXPECT_NE(identity.find("Publisher=" + PublisherName() + "\n"), std::string::npos) << identity;
  EXPECT_NE(identity.find("Version=1.2.0.0\n"), std::string::npos) << identity;
  EXPECT_NE(identity.find("BlockMapSha256="), std::string::npos) << identity;
}

TEST_F(Installing, ProgressOnlyGrowsAndEndsAtOneHundred) {
  // The reply waits a moment, so that the handler is set before anything is reported.
  server.Respond("/appx/notes.appx", Reply(200, {}, Package()).Delayed(std::chrono::milliseconds(100)));
  auto const operation = Start(std::string(kServer) + "/appx/notes.appx");
  // Progress may be reported on another thread than the test's, so the handler and the checks both
  // take this mutex before they touch the reports.
  std::mutex mutex;
  std::vector<DeploymentProgress> reports;
  operation.Progress([&](auto const&, DeploymentProgress const& progress) {
    std::lock_guard lock(mutex);
    reports.push_back(progress);
  });
  ASSERT_EQ(Await(operation).status, AsyncStatus::Completed);
  std::lock_guard lock(mutex);
  ASSERT_FALSE(reports.empty());
  for (std::size_t i = 0; i < reports.size(); ++i) {
    EXPECT_EQ(reports[i].state, DeploymentProgressState::Processing);
    if (i > 0) {
      EXPECT_GE(reports[i].percentage, reports[i - 1].percentage);
    }
  }
  // Together with the growing order above, a last report of 100 also means that no earlier one
  // went beyond it.
  EXPECT_EQ(reports.back().percentage, 100u);
}

// A package of the same name that is already installed, and what installing another one does.
struct SecondCase {
  char const* name;
  std::string firstVersion;
  std::string secondVersion;
  std::string secondText;  // the payload's text: the same as the first's is the same package
  bool otherPublisher;     // the second is signed (and named) by another trusted publisher
  winrt::hresult code;     // S_OK: installed
  // Searched for in refused cases; those that install leave it empty and expect an empty reason to
  // go unread.
  char const* textPart;
  std::string currentAfter;
};

void PrintTo(SecondCase const& c, std::ostream* os) { *os << c.name; }

class SecondInstallation : public DeploymentTest, public ::testing::WithParamInterface<SecondCase> {};

// Installs the first version with the default text "hello", then offers the second package from
// another address. Both outcomes check the current record; after that an installed case looks at
// what was replaced, and a refused one at the error and at a store that has not changed.
TEST_P(SecondInstallation, ReplacesOrKeepsWhatIsInstalled) {
  auto const& c = GetParam();
  ASSERT_EQ(Install(Package(c.firstVersion)).status, AsyncStatus::Completed);
  auto const before = Listing(StoreRoot());

  std::string second;
  if (c.otherPublisher) {
    // The second publisher is trusted too, so its signature and manifest agree and pass; what
    // remains to refuse the package is that the name belongs to someone else. The trusted folder
    // lies beside the store, so the new file does not show in the store's listing.
    Trust(Stranger(), "stranger.pem");
    second = Corvanta::PackageTool::WritePackage(Manifest(c.secondVersion, "CN=Corvanta Stranger"),
                                                 Payload(c.secondText), Stranger());
  } else {
    second = Package(c.secondVersion, c.secondText);
  }
  auto const ended = Await(Start(Serve(second, "second.appx")));

  EXPECT_EQ(ReadText(PackageFolder() / "current"), c.currentAfter + "\n");
  if (c.code == S_OK) {
    ASSERT_EQ(ended.status, AsyncStatus::Completed) << ended.errorText;
    EXPECT_TRUE(ended.registered);
    // Older versions go once the new one is current.
    for (auto const& item : fs::directory_iterator(PackageFolder())) {
      auto const name = item.path().filename().string();
      EXPECT_TRUE(name == "current" || name == c.currentAfter) << name << " was left behind";
    }
    EXPECT_EQ(ReadText(PackageFolder() / c.currentAfter / "readme.txt"), c.secondText);
    // Only the repeated package gets here, with the same version and text. The listing compares
    // names and contents, not file times.
    if (c.secondVersion == c.firstVersion) {
      EXPECT_EQ(Listing(StoreRoot()), before);
    }
    return;
  }
  ASSERT_EQ(ended.status, AsyncStatus::Error);
  EXPECT_EQ(ended.errorCode, c.code) << ended.errorText;
  EXPECT_EQ(ended.extendedErrorCode, c.code);
  EXPECT_FALSE(ended.registered);
  EXPECT_NE(ended.errorText.find(c.textPart), std::string::npos) << ended.errorText;
  // The text must name the package that was refused, with the second version, even where it also
  // mentions the installed one.
  EXPECT_NE(ended.errorText.find("Corvanta.Notes " + c.secondVersion), std::string::npos) << ended.errorText;
  EXPECT_EQ(Listing(StoreRoot()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SecondInstallation,
    ::testing::Values(
        SecondCase{"HigherVersionReplacesTheOlder", "1.0.0.0", "1.1.0.0", "newer", false, S_OK, "", "1.1.0.0"},
        SecondCase{"HigherInAnyPartReplacesTheOlder", "1.9.0.0", "1.10.0.0", "newer", false, S_OK, "", "1.10.0.0"},
        SecondCase{"SamePackageAgainChangesNothing", "1.0.0.0", "1.0.0.0", "hello", false, S_OK, "", "1.0.0.0"},
        SecondCase{"LowerVersionIsRefused", "1.1.0.0", "1.0.0.0", "older", false, ERROR_INSTALL_PACKAGE_DOWNGRADE,
                   "a higher version, 1.1.0.0, is installed", "1.1.0.0"},
        SecondCase{"SameVersionWithOtherContentsIsRefused", "1.0.0.0", "1.0.0.0", "changed", false,
                   ERROR_PACKAGE_ALREADY_EXISTS, "installed already with other contents", "1.0.0.0"},
        SecondCase{"AnotherPublisherCannotTakeOverTheName", "1.0.0.0", "2.0.0.0", "takeover", true,
                   ERROR_INSTALL_OPEN_PACKAGE_FAILED, "is installed from another publisher", "1.0.0.0"}),
    [](auto const& tested) { return std::string(tested.param.name); });

// The manifest's Publisher against the signer's subject: the whole subject, attribute by
// attribute, in any order.
struct PublisherCase {
  char const* name;
  std::vector<std::pair<std::string, std::string>> subject;  // the certificate's, most specific first
  std::string manifestPublisher;
  bool installs;
};

void PrintTo(PublisherCase const& c, std::ostream* os) { *os << c.name; }

class PublisherMatch : public DeploymentTest, public ::testing::WithParamInterface<PublisherCase> {};

// Each case makes a certificate with its own subject and trusts it directly, then signs a package
// whose manifest names the publisher in the case's spelling. Trust is thus given in each case, and
// the comparison of the two names alone decides.
TEST_P(PublisherMatch, InstallsOnlyWhenTheSubjectIsThePublisher) {
  auto const& c = GetParam();
  Corvanta::PackageTool::PublisherOptions options;
  options.subject = c.subject;
  auto const key = Corvanta::PackageTool::MakePublisherCertificate(options);
  Trust(key, "publisher.pem");
  auto const ended =
      Install(Corvanta::PackageTool::WritePackage(Manifest("1.0.0.0", c.manifestPublisher), Payload(), key));
  if (c.installs) {
    EXPECT_EQ(ended.status, AsyncStatus::Completed) << ended.errorText;
  } else {
    EXPECT_EQ(ended.errorCode, ERROR_INSTALL_OPEN_PACKAGE_FAILED) << ended.errorText;
    // Damaged archives and a name held by another publisher give the same code, so the text is
    // what shows that the names were compared and found different.
    EXPECT_NE(ended.errorText.find("but its manifest names the publisher"), std::string::npos) << ended.errorText;
  }
}

// Order, the spaces after a comma and the case of attribute names do not count, while the case of
// values does. A comma inside a value may be quoted or escaped; the doubled backslash is a single
// one in the manifest. An attribute too many and one too few are both refused, so matching a part
// of the subject is not enough.
INSTANTIATE_TEST_SUITE_P(
    Cases, PublisherMatch,
    ::testing::Values(PublisherCase{"SeveralAttributesInTheCertificatesOrder",
                                    {{"CN", "Corvanta Org"}, {"O", "Corvanta"}, {"C", "DE"}},
                                    "CN=Corvanta Org, O=Corvanta, C=DE",
                                    true},
                      PublisherCase{"SeveralAttributesInAnotherOrder",
                                    {{"CN", "Corvanta Org"}, {"O", "Corvanta"}, {"C", "DE"}},
                                    "C=DE,O=Corvanta,  CN=Corvanta Org",
                                    true},
                      PublisherCase{"QuotedValueWithAComma", {{"CN", "Corvanta, Inc."}}, "CN=\"Corvanta, Inc.\"", true},
                      PublisherCase{"EscapedComma", {{"CN", "Corvanta, Inc."}}, "CN=Corvanta\\, Inc.", true},
                      PublisherCase{"AttributeNamesInAnyCase", {{"CN", "Corvanta Org"}}, "cn=Corvanta Org", true},
                      PublisherCase{"ValuesKeepTheirCase", {{"CN", "Corvanta Org"}}, "CN=corvanta org", false},
                      PublisherCase{"AnAttributeMoreThanTheCertificate",
                                    {{"CN", "Corvanta Org"}},
                                    "CN=Corvanta Org, O=Corvanta",
                                    false},
                      PublisherCase{"AnAttributeLessThanTheCertificate",
                                    {{"CN", "Corvanta Org"}, {"O", "Corvanta"}},
                                    "CN=Corvanta Org",
                                    false}),
    [](auto const& tested) { return std::string(tested.param.name); });

// Only the authority's certificate goes into the trusted folder, so the signer can be accepted
// solely through its issuer. The manifest names the signer's own subject, not the authority's.
TEST_F(Installing, PublisherIssuedByATrustedAuthorityIsTrusted) {
  Corvanta::PackageTool::PublisherOptions authorityOptions;
  authorityOptions.subject = {{"CN", "Corvanta Signing Authority"}};
  authorityOptions.authority = true;
  auto const authority = Corvanta::PackageTool::MakePublisherCertificate(authorityOptions);
  Corvanta::PackageTool::PublisherOptions publisherOptions;
  publisherOptions.subject = {{"CN", "Corvanta Issued Publisher"}};
  // A pointer to the local authority, which therefore has to be made first and still exist when
  // the publisher's certificate is made from these options.
  publisherOptions.issuer = &authority;
  auto const publisher = Corvanta::PackageTool::MakePublisherCertificate(publisherOptions);
  Trust(authority, "authority.pem");

  auto const ended = Install(
      Corvanta::PackageTool::WritePackage(Manifest("1.0.0.0", "CN=Corvanta Issued Publisher"), Payload(), publisher));
  EXPECT_EQ(ended.status, AsyncStatus::Completed) << ended.errorText;
}

}  // namespace
