// Packages made to hurt the machine that installs them (zip bombs, vast numbers of entries,
// names that would escape the store or act on a terminal, archives whose headers lie),
// written by the raw zip writer and installed through the package manager: each is refused
// with its code and a text that names the cause, in bounded time and memory, and the store
// is left as it was.

#include <gtest/gtest.h>

#include <ostream>

#include "DeploymentTest.h"
#include "RawZipWriter.h"

namespace {

using namespace corvanta_test;
using Corvanta::PackageTool::RawZipEntry;
using Corvanta::PackageTool::WriteRawPackage;
using winrt::Windows::Foundation::AsyncStatus;

// A 64-bit unit, so products such as 256 * kMiB do not depend on the width of int; the 200 MiB cut
// to 32 bits below is 209715200 and still fits.
constexpr std::uint64_t kMiB = 1024 * 1024;

// One package to be refused and how the refusal must read. The package is a function, so an
// archive is built only inside the test that uses it, not when the cases are registered.
struct HostileCase {
  char const* name;
  std::function<std::string()> package;
  winrt::hresult code;
  std::string textPart;
  bool namesThePackage;  // refused once its manifest has been read
};

void PrintTo(HostileCase const& c, std::ostream* os) { *os << c.name; }

class HostilePackage : public DeploymentTest, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostilePackage, IsRefusedAndLeavesTheStoreAsItWas) {
  auto const& c = GetParam();
  ASSERT_EQ(Install(Package("0.9.0.0")).status, AsyncStatus::Completed);
  auto const before = Listing(StoreRoot());

  std::string const url = Serve(c.package(), "hostile.appx");
  auto const ended = Await(Start(url));

  ASSERT_EQ(ended.status, AsyncStatus::Error) << ended.errorText;
  EXPECT_EQ(ended.errorCode, c.code) << winrt::FormatHresult(ended.errorCode) << ": " << ended.errorText;
  EXPECT_EQ(ended.extendedErrorCode, c.code);
  EXPECT_NE(ended.errorText.find(c.textPart), std::string::npos) << ended.errorText;
  // A refusal before the manifest is read can name just the address. The version written here has
  // to stay the one that Manifest() below gives.
  std::string const subject =
      c.namesThePackage ? "The package Corvanta.Notes 1.0.0.0 from " + url : "The package from " + url;
  EXPECT_TRUE(ended.errorText.starts_with(subject + " could not be installed: ")) << ended.errorText;
  for (char const ch : ended.errorText) {
    // Compared as unsigned char, because where char is signed a UTF-8 byte of 0x80 or more is
    // negative and would count as below 0x20.
    EXPECT_FALSE(static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) << "a control character in: " << ended.errorText;
  }
  EXPECT_EQ(Listing(StoreRoot()), before);
}

std::string Manifest() { return DeploymentTest::Manifest("1.0.0.0"); }

// Puts the extra entries after an ordinary readme.txt and uses the publisher the fixture trusts,
// so the refusal comes from the entries and not from an unknown signer.
std::string WithEntries(std::vector<RawZipEntry> extra) {
  std::vector<RawZipEntry> payload = {{"readme.txt", "hello"}};
  payload.insert(payload.end(), extra.begin(), extra.end());
  return WriteRawPackage(Manifest(), payload, DeploymentTest::Publisher());
}

// Bytes that deflate does not shrink.
std::string Noise(std::size_t length, std::uint32_t seed) {
  std::string bytes(length, '\0');
  for (auto& byte : bytes) {
    // A linear congruential step that wraps modulo 2^32. The top byte is taken because the low
    // bits of such a sequence repeat after short periods. Seed 0 becomes 1013904223, whose top
    // byte is 60, the same in each run.
    seed = seed * 1664525u + 1013904223u;
    byte = static_cast<char>(seed >> 24);
  }
  return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostilePackage,
    ::testing::Values(
        // 256 MiB of zeros in a quarter of a MiB that says it holds 4 KiB: inflating stops
        // just past the 4 KiB. (One that tells the truth is refused by its ratio at once.)
        HostileCase{"ZipBombWhoseHeaderLies",
                    [] {
                      RawZipEntry bomb{"zeros.bin", {}};
                      bomb.zeros = 256 * kMiB;
                      // Against a quarter of a MiB of compressed data, 4096 declared bytes give a
                      // ratio below one, so the headers look harmless and the lie shows only while
                      // inflating, after the manifest has been read.
                      bomb.declaredSize = 4096;
                      return WithEntries({bomb});
                    },
                    ERROR_INSTALL_OPEN_PACKAGE_FAILED, "its entry \"zeros.bin\" holds more than the", true},
        HostileCase{"DeclaredSizesBeyondTheTotal",
                    [] {
                      std::vector<RawZipEntry> entries;
                      for (std::uint32_t i = 0; i < 3; ++i) {
                        RawZipEntry entry{"part" + std::to_string(i), Noise(256 * 1024, i)};
                        // Three parts of 200 MiB declare 600 MiB, over the 512, where two would
                        // declare 400. The noise keeps each part near 256 KiB compressed, about
                        // 800 to one, so the total is what refuses it.
                        entry.declaredSize = static_cast<std::uint32_t>(200 * kMiB);
                        entries.push_back(entry);
                      }
                      return WithEntries(entries);
                    },
                    ERROR_INSTALL_INVALID_PACKAGE, "its entries hold more than the 512 MiB a package may hold", false},
        HostileCase{"EntriesThatShareTheirData",
                    [] {
                      RawZipEntry second{"second.txt", "payload"};
                      second.deflate = false;
                      RawZipEntry first{"first.txt", "head"};
                      first.deflate = false;
                      // The first entry claims its own 4 bytes, the 30 fixed bytes of the next
                      // local header, the 10 of its name and its 7 of data: 51 bytes, which reach
                      // to the end of the second entry. Stored data has equal sizes, so both
                      // fields get 51.
                      first.declaredSize = static_cast<std::uint32_t>(first.bytes.size() + 30 + second.name.size() +
                                                                      second.bytes.size());
                      first.declaredCompressedSize = first.declaredSize;
                      return WithEntries({first, second});
                    },
                    ERROR_INSTALL_OPEN_PACKAGE_FAILED,
                    "its zip archive is damaged (two of its entries share their data)", false},
        HostileCase{"HundredThousandEntries",
                    [] {
                      std::vector<RawZipEntry> entries;
                      entries.reserve(100'000);
                      for (unsigned i = 0; i < 100'000; ++i) {
                        RawZipEntry entry{"many/" + std::to_string(i), "x"};
                        entry.deflate = false;
                        entries.push_back(std::move(entry));
                      }
                      // Called directly, without the readme.txt of WithEntries, which would make
                      // the expected count 100004 instead of 100003.
                      return WriteRawPackage(Manifest(), entries, DeploymentTest::Publisher());
                    },
                    ERROR_INSTALL_INVALID_PACKAGE, "it holds 100003 entries, more than the 10000 a package may hold",
                    false},
        HostileCase{"ManifestThatAppearsTwice",
                    [] {
                      return WithEntries({{"AppxManifest.xml", DeploymentTest::Manifest("9.0.0.0")}});
                    },
                    ERROR_INSTALL_INVALID_PACKAGE, "its entry \"AppxManifest.xml\" appears twice", false},
        HostileCase{"NameWithAnEscapeSequence",
                    [] {
                      return WithEntries({{"bin/\x1B]0;owned\x07tool", "x"}});
                    },
                    ERROR_INSTALL_INVALID_PACKAGE,
                    "its entry \"bin/\\x1B]0;owned\\x07tool\" has a name that holds a control character", false},
        HostileCase{"NameWithANul",
                    [] {
                      // The length is given because a plain literal would end at the NUL: 10 + 1 +
                      // 3 = 14 bytes. Cut short, the name would be a second readme.txt and be
                      // refused for that instead.
                      return WithEntries({{std::string("readme.txt\0.sh", 14), "x"}});
                    },
                    ERROR_INSTALL_INVALID_PACKAGE, "its entry \"readme.txt\\x00.sh\" has a name that holds a NUL",
                    false},
        HostileCase{"NameOutOfTheStore",
                    [] {
                      // From the version's folder the name goes one level down and three up, which
                      // ends two levels above it, outside the package's folder.
                      return WithEntries({{"assets/../../../.bashrc", "x"}});
                    },
                    ERROR_INSTALL_INVALID_PACKAGE, "has \"..\" in its name: it would leave the package's folder",
                    false},
        HostileCase{"NameWithAPartTooLong",
                    [] {
                      return WithEntries({{"assets/" + std::string(300, 'n'), "x"}});
                    },
                    ERROR_INSTALL_INVALID_PACKAGE, "has a part of 300 bytes in its name, more than the 255", false},
        HostileCase{"SizeLargerThanTheEntryHolds",
                    [] {
                      RawZipEntry entry{"data.bin", "0123456789"};
                      entry.declaredSize = 5000;
                      return WithEntries({entry});
                    },
                    ERROR_INSTALL_OPEN_PACKAGE_FAILED, "its entry \"data.bin\" holds 10 bytes, not the", true},
        HostileCase{"SizesThatDisagree",
                    [] {
                      RawZipEntry entry{"data.bin", "0123456789"};
                      // Changes the directory's figure alone, to 11, while the local header keeps
                      // the true 10.
                      entry.centralOnlySize = 11;
                      return WithEntries({entry});
                    },
                    ERROR_INSTALL_OPEN_PACKAGE_FAILED,
                    "the local header of \"data.bin\" gives other sizes than the directory", false}),
    [](auto const& tested) { return std::string(tested.param.name); });

}  // namespace
