// The checks of a package's zip archive that come before anything is decompressed (entry
// names, kinds and sizes, against the limits), and the reading of an entry that lies about
// its size. The limits are made small here, so that each is reached with a few bytes.

#include "platform/deployment/PackageArchive.h"

#include <gtest/gtest.h>

#include <ostream>

#include "PackageWriter.h"
#include "PublisherCertificate.h"
#include "support/HresultAssert.h"

namespace {

using Corvanta::PackageTool::PackageEntry;
using Corvanta::PackageTool::PackageFlaws;
using Corvanta::PackageTool::WritePackage;
using winrt::impl::PackageArchive;
using winrt::impl::PackageLimits;

Corvanta::PackageTool::PublisherKey const& Publisher() {
  static auto const key = Corvanta::PackageTool::MakeSelfSignedPublisher("Corvanta Archive Tests");
  return key;
}

std::string Archive(std::vector<PackageEntry> const& payload, PackageFlaws const& flaws = {}) {
  return WritePackage("<Package/>", payload, Publisher(), flaws);
}

void Open(std::string const& bytes, PackageLimits const& limits = {}) { PackageArchive const archive(bytes, limits); }

struct NameCase {
  char const* name;
  std::string entry;
  char const* messagePart;  // empty: the name is fine
};

void PrintTo(NameCase const& c, std::ostream* os) { *os << c.name; }

class EntryName : public ::testing::TestWithParam<NameCase> {};

TEST_P(EntryName, IsCheckedWhenTheArchiveOpens) {
  auto const& c = GetParam();
  std::string const bytes = Archive({{c.entry, "x"}});
  if (std::string_view(c.messagePart).empty()) {
    PackageArchive const archive(bytes, PackageLimits{});
    EXPECT_NE(archive.Find(c.entry), nullptr);
    return;
  }
  EXPECT_THROW_HRESULT(Open(bytes), ERROR_INSTALL_INVALID_PACKAGE, c.messagePart);
}

INSTANTIATE_TEST_SUITE_P(Cases, EntryName,
                         ::testing::Values(NameCase{"NestedPath", "assets/images/logo.png", ""},
                                           NameCase{"NonAsciiName", "caf\xC3\xA9.txt", ""},
                                           NameCase{"ReservedPrefixBelowTheRoot", "docs/AppxNotes.txt", ""},
                                           NameCase{"ParentAtTheStart", "../evil", "has \"..\" in its name"},
                                           NameCase{"ParentInTheMiddle", "a/../../evil", "has \"..\" in its name"},
                                           NameCase{"Absolute", "/etc/evil", "has an absolute name"},
                                           NameCase{"Drive", "C:/evil", "names a drive"},
                                           NameCase{"Backslash", "a\\..\\evil", "has a backslash in its name"},
                                           NameCase{"EmptyPart", "a//b", "has an empty or \".\" part"},
                                           NameCase{"DotPart", "./a", "has an empty or \".\" part"},
                                           NameCase{"Folder", "folder/", "is a folder"},
                                           NameCase{"ControlCharacter", "a\x1B[2Jb", "holds a control character"},
                                           NameCase{"C1ControlCharacter",
                                                    "a\xC2\x9B"
                                                    "b",
                                                    "holds a control character"},
                                           NameCase{"NotUtf8", "caf\xE9.txt", "is not UTF-8"},
                                           NameCase{"ReservedPrefixAtTheRoot", "AppxExtra", "are reserved"}),
                         [](auto const& tested) { return std::string(tested.param.name); });

TEST(EntryKinds, FileThatIsAlsoAFolderIsRefused) {
  EXPECT_THROW_HRESULT(Open(Archive({{"a", "x"}, {"a/b", "y"}})), ERROR_INSTALL_INVALID_PACKAGE,
                       "its entry \"a\" is also the folder of another entry");
}

TEST(EntryKinds, SymbolicLinkAndFolderModesAreRefused) {
  EXPECT_THROW_HRESULT(Open(Archive({{"link", "target", 0120777}})), ERROR_INSTALL_INVALID_PACKAGE,
                       "is a symbolic link");
  EXPECT_THROW_HRESULT(Open(Archive({{"dir", "", 040755}})), ERROR_INSTALL_INVALID_PACKAGE, "is a folder");
}

TEST(EntryKinds, ExecuteBitIsKept) {
  std::string const bytes = Archive({{"tool", "#!", 0100755}, {"data", "d"}});
  PackageArchive const archive(bytes, PackageLimits{});
  EXPECT_TRUE(archive.Find("tool")->executable);
  EXPECT_FALSE(archive.Find("data")->executable);
}

struct LimitCase {
  char const* name;
  PackageLimits limits;
  std::vector<PackageEntry> payload;
  char const* messagePart;
};

void PrintTo(LimitCase const& c, std::ostream* os) { *os << c.name; }

class Limit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(Limit, IsHeldBeforeAnythingIsDecompressed) {
  auto const& c = GetParam();
  EXPECT_THROW_HRESULT(Open(Archive(c.payload), c.limits), ERROR_INSTALL_INVALID_PACKAGE, c.messagePart);
}

PackageLimits With(std::uint64_t PackageLimits::*field, std::uint64_t value) {
  PackageLimits limits;
  limits.*field = value;
  return limits;
}

// The archive holds the manifest, the payload, the block map and the signature.
INSTANTIATE_TEST_SUITE_P(
    Cases, Limit,
    ::testing::Values(
        LimitCase{"ArchiveSize", With(&PackageLimits::archiveBytes, 512), {{"a", "x"}}, "a package may be"},
        LimitCase{
            "Entries", With(&PackageLimits::entries, 4), {{"a", "x"}, {"b", "y"}}, "holds 5 entries, more than the 4"},
        LimitCase{"EntrySize",
                  With(&PackageLimits::entryBytes, 100),
                  {{"big", std::string(101, 'b')}},
                  "its entry \"big\" is 101 bytes, more than the 100 bytes one entry may be"},
        LimitCase{"TotalSize",
                  With(&PackageLimits::totalBytes, 5000),
                  {{"a", std::string(3000, 'a')}, {"b", std::string(3000, 'b')}},
                  "its entries hold more than the 5000 bytes"},
        LimitCase{"CompressionRatio",
                  With(&PackageLimits::compressionRatio, 10),
                  {{"repeated", std::string(4096, 'r')}},
                  "its entry \"repeated\" expands from"}),
    [](auto const& tested) { return std::string(tested.param.name); });

TEST(Reading, EntryThatHoldsMoreThanItDeclaresIsRefused) {
  PackageFlaws flaws;
  flaws.declaredSizes = {{"data", 3}};
  std::string const bytes = Archive({{"data", "0123456789"}}, flaws);
  PackageArchive archive(bytes, PackageLimits{});
  EXPECT_THROW_HRESULT(archive.ReadAll(*archive.Find("data"), 1024), ERROR_INSTALL_OPEN_PACKAGE_FAILED, "\"data\"");
}

TEST(Reading, EntryThatHoldsLessThanItDeclaresIsRefused) {
  PackageFlaws flaws;
  flaws.declaredSizes = {{"data", 1000}};
  std::string const bytes = Archive({{"data", "0123456789"}}, flaws);
  PackageArchive archive(bytes, PackageLimits{});
  EXPECT_THROW_HRESULT(archive.ReadAll(*archive.Find("data"), 4096), ERROR_INSTALL_OPEN_PACKAGE_FAILED, "\"data\"");
}

TEST(Reading, EntryIsReadWhole) {
  std::string const text(200000, 'z');
  std::string const bytes = Archive({{"data", text}});
  PackageArchive archive(bytes, PackageLimits{});
  EXPECT_EQ(archive.ReadAll(*archive.Find("data"), text.size()), text);
  EXPECT_THROW_HRESULT(archive.ReadAll(*archive.Find("data"), text.size() - 1), ERROR_INSTALL_INVALID_PACKAGE,
                       "more than the");
}

}  // namespace
