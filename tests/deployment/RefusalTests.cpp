// Packages the package manager must refuse, each with its code and a text that names the
// package and the cause, and a store that is left as it was.

#include <gtest/gtest.h>

#include <ostream>

#include "DeploymentTest.h"

namespace {

using namespace corvanta_test;
using Corvanta::PackageTool::PackageFlaws;
using Corvanta::PackageTool::WritePackage;
using winrt::Windows::Foundation::AsyncStatus;

// RefusalCase and Refusal refer to each other: a case's reply takes a Refusal&, and the fixture
// derives from an interface templated on the case. This forward declaration breaks the circle.
class Refusal;

// One row of the table below. The row's name becomes the last part of the test's name, so it must
// be unique and hold only characters gtest accepts there: letters and digits in these rows.
struct RefusalCase {
  char const* name;
  // What the server answers; it may also change the test's setting first.
  std::function<Reply(Refusal&)> reply;
  // Expected in both errorCode and extendedErrorCode of the ended operation.
  winrt::hresult code;
  // Looked for as a substring, so a row quotes only the cause, not the fixed opening of the text.
  char const* textPart;
  bool namesThePackage;  // the text names the package by its identity, not only its address
};

// gtest finds this by name lookup when it prints a parameter. Without it a failing case would be
// shown as a dump of the struct's bytes.
void PrintTo(RefusalCase const& c, std::ostream* os) { *os << c.name; }

// The builders are public because the lambdas of the table and Expired call them from outside the
// class. Each returns a Reply with status 200, so a refusal after it comes from the bytes sent,
// not from the HTTP exchange.
class Refusal : public DeploymentTest, public ::testing::WithParamInterface<RefusalCase> {
 public:
  static Reply Ok(std::string bytes) {
    return Reply(200, {{"Content-Type", "application/vnd.ms-appx"}}, std::move(bytes));
  }
  // Manifest, payload and signer stay at their defaults, so the flaws passed in are what sets the
  // package apart.
  static Reply Flawed(PackageFlaws const& flaws) { return Ok(WritePackage(Manifest(), Payload(), Publisher(), flaws)); }
  // The extra entries join the ordinary payload before WritePackage runs, so they are packed the
  // same way as the rest. What the row tests is their name, mode or content.
  static Reply WithEntries(std::vector<PackageEntry> extra) {
    auto payload = Payload();
    payload.insert(payload.end(), extra.begin(), extra.end());
    return Ok(WritePackage(Manifest(), payload, Publisher()));
  }
  // The manifest text is used as given, so it may be cut short or hold values that are not valid.
  static Reply WithManifest(std::string const& manifest) { return Ok(WritePackage(manifest, Payload(), Publisher())); }

  // A good package whose first entry's compressed bytes are damaged.
  static Reply Damaged() {
    std::string bytes = Package();
    // The cast to unsigned char matters: where char is signed, a byte of 0x80 or more would become
    // negative and spoil the length built from it.
    auto const at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    // A zip local file header has 30 fixed bytes, with the name's length at offset 26 and the
    // extra field's length at 28, both little-endian. The entry's data follows the name and the
    // extra field. For the 16 characters of "AppxManifest.xml" and no extra field, the data begins
    // at 30 + 16 + 0 = 46.
    std::size_t const nameLength = at(26) | (at(27) << 8);
    std::size_t const extraLength = at(28) | (at(29) << 8);
    std::size_t const data = 30 + nameLength + extraLength;
    // Ten bytes change and none is added or removed, so headers, offsets and the central directory
    // still agree. XOR with a nonzero mask alters each byte it touches. The first entry must have
    // at least 12 bytes of data, or the loop would run into what follows it.
    for (std::size_t i = data + 2; i < data + 12; ++i) bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
    return Ok(bytes);
  }

  // The path here must equal the one given to server.Respond in the test. The full address is also
  // expected in the error text.
  std::string const url = std::string(kServer) + "/appx/notes.appx";
};

// Installs a good older version, lists the store, then serves the row's package and checks how its
// installation ends. The error must carry the code in both fields, have the fixed opening and the
// row's cause, and leave the listing unchanged.
TEST_P(Refusal, EndsAsErrorWithItsCodeAndLeavesTheStoreAsItWas) {
  auto const& c = GetParam();
  // Another version of the package is installed: it must stay as it is.
  ASSERT_EQ(Await(Start(Serve(Package("0.9.0.0"), "installed.appx"))).status, AsyncStatus::Completed);
  auto const before = Listing(StoreRoot());

  // The reply is built here, not earlier, because building it may also reroute the server, limit
  // the disk space or remove the trusted publishers. The setup installation above needs all of
  // these intact, and the installation below must see the change.
  server.Respond("/appx/notes.appx", c.reply(*this));
  auto const operation = Start(url);
  auto const ended = Await(operation);

  // An assertion that stops the test: the error fields checked below mean nothing if the operation
  // ended another way.
  ASSERT_EQ(ended.status, AsyncStatus::Error) << ended.errorText;
  EXPECT_EQ(ended.errorCode, c.code) << winrt::FormatHresult(ended.errorCode) << ": " << ended.errorText;
  EXPECT_EQ(ended.extendedErrorCode, c.code);
  EXPECT_FALSE(ended.registered);
  EXPECT_NE(ended.errorText.find(c.textPart), std::string::npos) << ended.errorText;
  std::string const subject =
      c.namesThePackage ? "The package Corvanta.Notes 1.0.0.0 from " + url : "The package from " + url;
  EXPECT_TRUE(ended.errorText.starts_with(subject + " could not be installed: ")) << ended.errorText;
  EXPECT_TRUE(ended.errorText.ends_with(".")) << ended.errorText;
  // The listings must be equal as a whole, so a leftover folder of the refused version fails the
  // test just as a change to the old one does.
  EXPECT_EQ(Listing(StoreRoot()), before);
}

// Serves a package that is in order except for its publisher's dates. The certificate is trusted
// and the manifest names its subject, so neither a missing trust nor a differing publisher can be
// the cause reported.
Reply Expired(Refusal& test) {
  Corvanta::PackageTool::PublisherOptions options;
  options.subject = {{"CN", "Corvanta Expired"}};
  // The validity runs from two days ago (-172800 seconds) to one day ago (-86400 seconds), so it
  // has ended whatever the time of day or time zone.
  options.notBeforeSeconds = -2L * 24 * 3600;
  options.notAfterSeconds = -24L * 3600;
  auto const key = Corvanta::PackageTool::MakePublisherCertificate(options);
  // Must come before the installation starts. Otherwise the publisher would be unknown, which
  // gives the same code, CERT_E_UNTRUSTEDROOT, but another text.
  test.Trust(key, "expired.pem");
  return Refusal::Ok(WritePackage(Refusal::Manifest("1.0.0.0", "CN=Corvanta Expired"), Refusal::Payload(), key));
}

constexpr std::size_t kMiB = 1024 * 1024;

// The last field of a row is false where the download fails, the archive is refused, a required
// part is absent or the manifest is not valid. It is true for the rows about the signature's
// content, the block map's content and the store. Moving a check in the package manager may
// therefore change the flag a row needs.
INSTANTIATE_TEST_SUITE_P(
    Cases, Refusal,
    ::testing::Values(
        // The download.
        RefusalCase{"NotFound", [](Refusal&) { return Reply(404, {}, "no such package"); },
                    ERROR_INSTALL_NETWORK_FAILURE, "localhost:8443 answered with HTTP status 404", false},
        RefusalCase{"ServerUnreachable",
                    [](Refusal&) {
                      // Nothing listens on port 1 of the loopback address.
                      winrt::impl::HttpTestSettings::SetRoute("localhost:8443", "127.0.0.1:1");
                      // Never sent, since the route leads the client elsewhere, but the row's
                      // function must return a reply.
                      return Reply(200);
                    },
                    ERROR_INSTALL_NETWORK_FAILURE, "could not be downloaded: could not connect to localhost:8443",
                    false},
        // The archive.
        RefusalCase{"NotAZipArchive", [](Refusal&) { return Refusal::Ok("this is no zip archive at all"); },
                    ERROR_INSTALL_OPEN_PACKAGE_FAILED, "it is not a zip archive", false},
        RefusalCase{"DamagedEntry", [](Refusal&) { return Refusal::Damaged(); }, ERROR_INSTALL_OPEN_PACKAGE_FAILED,
                    "its entry \"AppxManifest.xml\" is damaged", false},
        RefusalCase{"ParentFolderInAName",
                    [](Refusal&) {
                      // Joined to the folder being unpacked into, this name would lead to that
                      // folder's parent.
                      return Refusal::WithEntries({{"../evil", "x"}});
                    },
                    ERROR_INSTALL_INVALID_PACKAGE, "its entry \"../evil\" has \"..\" in its name", false},
        RefusalCase{"AbsoluteName",
                    [](Refusal&) {
                      // Joining an absolute path to a folder with std::filesystem drops the
                      // folder, so this name would choose its own place on the disk.
                      return Refusal::WithEntries({{"/tmp/evil", "x"}});
                    },
                    ERROR_INSTALL_INVALID_PACKAGE, "its entry \"/tmp/evil\" has an absolute name", false},
        RefusalCase{"BackslashInAName",
                    [](Refusal&) {
                      // The escape stands for one backslash. It is an ordinary character in a
                      // POSIX file name but a separator on Windows.
                      return Refusal::WithEntries({{"bin\\evil", "x"}});
                    },
                    ERROR_INSTALL_INVALID_PACKAGE, "has a backslash in its name", false},
        RefusalCase{"SymbolicLink",
                    [](Refusal&) {
                      // In mode 0120777 the bits 0120000 mark a symbolic link and 0777 are its
                      // permissions. The entry's content is the link's target, so unpacking it as
                      // a link would point out of the package.
                      return Refusal::WithEntries({{"link", "/etc/passwd", 0120777}});
                    },
                    ERROR_INSTALL_INVALID_PACKAGE, "its entry \"link\" is a symbolic link", false},
        RefusalCase{"ReservedName",
                    [](Refusal&) {
                      // No other row uses this name, so the refusal rests on the "Appx" prefix and
                      // not on a clash with a part the package already has.
                      return Refusal::WithEntries({{"AppxExtra.xml", "x"}});
                    },
                    ERROR_INSTALL_INVALID_PACKAGE, "root names beginning with \"Appx\" are reserved", false},
        RefusalCase{"ZipBomb",
                    [](Refusal&) {
                      // Deflate can shrink one repeated byte by about 1032 to 1, only just past
                      // the limit of 1000. The 4194304 zeros must pack into fewer than 4195 bytes,
                      // so the entry has to be large enough for the fixed overhead not to count.
                      // It stays far below the 256 MiB limit, which would give another text.
                      return Refusal::WithEntries({{"zeros.bin", std::string(4 * kMiB, '\0')}});
                    },
                    ERROR_INSTALL_INVALID_PACKAGE, "more than 1000 times its compressed size", false},
        RefusalCase{"DeclaresAnEntryLargerThanAllowed",
                    [](Refusal&) {
                      PackageFlaws flaws;
                      // Only the declared size is 300 MiB; the file itself has a few bytes. The
                      // declaration also exceeds 1000 times the compressed size, so this row
                      // expects the size limit to be reported ahead of the ratio.
                      flaws.declaredSizes = {{"readme.txt", 300 * kMiB}};
                      return Refusal::Flawed(flaws);
                    },
                    ERROR_INSTALL_INVALID_PACKAGE, "is 300 MiB, more than the 256 MiB one entry may be", false},
        // The signature.
        RefusalCase{"Unsigned",
                    [](Refusal&) {
                      PackageFlaws flaws;
                      flaws.omitSignature = true;
                      return Refusal::Flawed(flaws);
                    },
                    TRUST_E_NOSIGNATURE, "it is not signed: it has no AppxSignature.p7s", false},
        RefusalCase{"SignatureIsNoCms",
                    [](Refusal&) {
                      PackageFlaws flaws;
                      // The signature part is present but unreadable, which has another code than
                      // a package with no signature at all.
                      flaws.garbageSignature = true;
                      return Refusal::Flawed(flaws);
                    },
                    ERROR_INSTALL_OPEN_PACKAGE_FAILED, "its AppxSignature.p7s is not a CMS signature", true},
        RefusalCase{"BlockMapChangedAfterSigning",
                    [](Refusal&) {
                      PackageFlaws flaws;
                      // The signature covers the block map, and the block map holds the digests of
                      // the entries. A change to the map must thus fail at the signature, before
                      // its digests count.
                      flaws.changeBlockMapAfterSigning = true;
                      return Refusal::Flawed(flaws);
                    },
                    ERROR_INSTALL_OPEN_PACKAGE_FAILED, "does not verify over AppxBlockMap.xml", true},
        RefusalCase{"SignedWithSha1",
                    [](Refusal&) {
                      PackageFlaws flaws;
                      flaws.signWithSha1 = true;
                      return Refusal::Flawed(flaws);
                    },
                    ERROR_INSTALL_OPEN_PACKAGE_FAILED, "is not made with SHA-256", true},
        RefusalCase{"SignedByAnotherPublisherThanTheManifestNames",
                    [](Refusal&) { return Refusal::WithManifest(Refusal::Manifest("1.0.0.0", "CN=Someone Else")); },
                    ERROR_INSTALL_OPEN_PACKAGE_FAILED,
                    "it is signed by \"CN=Corvanta Test Publisher\", but its manifest names the publisher "
                    "\"CN=Someone Else\"",
                    true},
        RefusalCase{"UntrustedPublisher",
                    [](Refusal&) {
                      // Manifest and signer agree here, so the missing trust is the one cause
                      // left.
                      return Refusal::Ok(WritePackage(Refusal::Manifest("1.0.0.0", "CN=Corvanta Stranger"),
                                                      Refusal::Payload(), Refusal::Stranger()));
                    },
                    CERT_E_UNTRUSTEDROOT, "its publisher \"CN=Corvanta Stranger\" is not trusted", true},
        RefusalCase{"ExpiredPublisher", Expired, CERT_E_UNTRUSTEDROOT, "certificate has expired", true},
        RefusalCase{"NoPublisherIsTrusted",
                    [](Refusal& test) {
                      // Removes the whole folder of trusted publishers, after the setup
                      // installation has used it. The code equals that of an untrusted publisher;
                      // the text tells the two apart.
                      fs::remove_all(test.TrustedRoot());
                      return Refusal::Ok(Refusal::Package());
                    },
                    CERT_E_UNTRUSTEDROOT, "no publisher is trusted on this system", true},
        // The manifest.
        RefusalCase{"NoManifest",
                    [](Refusal&) {
                      PackageFlaws flaws;
                      flaws.omitManifest = true;
                      return Refusal::Flawed(flaws);
                    },
                    APPX_E_INVALID_MANIFEST, "it has no AppxManifest.xml", false},
        RefusalCase{"ManifestIsNotXml", [](Refusal&) { return Refusal::WithManifest("<Package><Identity"); },
                    APPX_E_INVALID_MANIFEST, "its AppxManifest.xml is not valid: it is not well-formed XML", false},
        RefusalCase{"VersionOfThreeParts", [](Refusal&) { return Refusal::WithManifest(Refusal::Manifest("1.0.0")); },
                    APPX_E_INVALID_MANIFEST, "Version \"1.0.0\" is not four numbers from 0 to 65535", false},
        RefusalCase{"VersionPartAbove65535",
                    [](Refusal&) { return Refusal::WithManifest(Refusal::Manifest("1.65536.0.0")); },
                    APPX_E_INVALID_MANIFEST, "Version \"1.65536.0.0\"", false},
        RefusalCase{"NameThatLeavesTheStore",
                    [](Refusal&) {
                      // Installed packages lie in a folder named after them under the store's
                      // root, so this name would place the package beside the store.
                      return Refusal::WithManifest(
                          Refusal::Manifest("1.0.0.0", Refusal::PublisherName(), "../Corvanta.Notes"));
                    },
                    APPX_E_INVALID_MANIFEST, "its Identity Name \"../Corvanta.Notes\" is not", false},
        RefusalCase{"PublisherWithoutCommonName",
                    [](Refusal&) { return Refusal::WithManifest(Refusal::Manifest("1.0.0.0", "O=Corvanta")); },
                    APPX_E_INVALID_MANIFEST, "is not a certificate subject with a CN", false},
        // The block map.
        RefusalCase{"NoBlockMap",
                    [](Refusal&) {
                      PackageFlaws flaws;
                      flaws.omitBlockMap = true;
                      return Refusal::Flawed(flaws);
                    },
                    ERROR_INSTALL_INVALID_PACKAGE, "it has no AppxBlockMap.xml", false},
        RefusalCase{"BlockMapIsNotXml",
                    [](Refusal&) {
                      PackageFlaws flaws;
                      // Replaces the map's whole text. The manifest is still good, so the error
                      // can name the package.
                      flaws.blockMapText = "not a block map";
                      return Refusal::Flawed(flaws);
                    },
                    ERROR_INSTALL_INVALID_PACKAGE, "its AppxBlockMap.xml is not valid", true},
        RefusalCase{"EntryNotInTheBlockMap",
                    [](Refusal&) {
                      PackageFlaws flaws;
                      // Packs a file the map does not mention. The next row is the reverse, a name
                      // in the map without a file, so both directions are covered.
                      flaws.unlistedEntries = {{"extra.txt", "unlisted"}};
                      return Refusal::Flawed(flaws);
                    },
                    ERROR_INSTALL_INVALID_PACKAGE, "its entry \"extra.txt\" is not listed in its AppxBlockMap.xml",
                    true},
        RefusalCase{"BlockMapListsAMissingEntry",
                    [](Refusal&) {
                      PackageFlaws flaws;
                      flaws.listedButMissing = {"gone.txt"};
                      return Refusal::Flawed(flaws);
                    },
                    ERROR_INSTALL_INVALID_PACKAGE, "lists \"gone.txt\", which the package does not hold", true},
        RefusalCase{"DigestDiffers",
                    [](Refusal&) {
                      PackageFlaws flaws;
                      // The file's content is unchanged; the digest recorded for it is what
                      // differs.
                      flaws.corruptDigestOf = "readme.txt";
                      return Refusal::Flawed(flaws);
                    },
                    APPX_E_BLOCK_HASH_INVALID, "its entry \"readme.txt\" does not match its digest", true},
        RefusalCase{"SizeDiffers",
                    [](Refusal&) {
                      PackageFlaws flaws;
                      // The map says 6 bytes for a file of 5. A wrong size shares its code with a
                      // wrong digest, so the text must show which it was.
                      flaws.wrongSizeOf = "readme.txt";
                      return Refusal::Flawed(flaws);
                    },
                    APPX_E_BLOCK_HASH_INVALID, "its entry \"readme.txt\" is 5 bytes, but its AppxBlockMap.xml says 6",
                    true},
        // The store.
        RefusalCase{"NotEnoughDiskSpace",
                    [](Refusal&) {
                      // The package is good; only the free space reported to the installer is too
                      // small. Set after the setup installation, which would otherwise fail too.
                      winrt::impl::DeploymentTestSettings::SetFreeSpace(16);
                      return Refusal::Ok(Refusal::Package());
                    },
                    ERROR_INSTALL_OUT_OF_DISK_SPACE, "of disk space, and", true}),
    [](auto const& tested) { return std::string(tested.param.name); });

}  // namespace
