// The checks of a package's zip archive that come before anything is decompressed (entry
// names, kinds and sizes, against the limits), and the reading of an entry that lies about
// its size. The limits are made small here, so that each is reached with a few bytes.

#include "platform/deployment/PackageArchive.h"

#include <gtest/gtest.h>

#include <ostream>

#include "PackageWriter.h"
#include "PublisherCertificate.h"
#include "RawZipWriter.h"
#include "support/HresultAssert.h"

namespace {

using Corvanta::PackageTool::PackageEntry;
using Corvanta::PackageTool::PackageFlaws;
using Corvanta::PackageTool::RawZipEntry;
using Corvanta::PackageTool::WritePackage;
using Corvanta::PackageTool::WriteRawZip;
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
                                           NameCase{"ReservedPrefixAtTheRoot", "AppxExtra", "are reserved"},
                                           NameCase{"ReservedPrefixAsARootFolder", "AppxIdentity/record",
                                                    "are reserved"}),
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

// Names that only a hand-made archive holds (libzip's writer will not write them all): each
// is refused, and the message shows it with its control characters escaped.
struct RawNameCase {
  std::string label;
  std::string entry;
  std::string messagePart;  // empty: the name is fine
};

void PrintTo(RawNameCase const& c, std::ostream* os) { *os << c.label; }

std::string Hex(unsigned value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  return {kHex[(value >> 4) & 0x0F], kHex[value & 0x0F]};
}

std::vector<RawNameCase> RawNameCases() {
  std::vector<RawNameCase> cases;
  for (unsigned c = 0x01; c <= 0x20; ++c) {
    unsigned const code = c == 0x20 ? 0x7F : c;
    std::string const entry = std::string("a") + static_cast<char>(code) + "b";
    cases.push_back({"Control" + Hex(code), entry,
                     "its entry \"a\\x" + Hex(code) + "b\" has a name that holds a control character"});
  }
  for (unsigned c = 0x80; c <= 0x9F; ++c) {
    std::string const entry = std::string("a\xC2") + static_cast<char>(c) + "b";
    cases.push_back(
        {"Control" + Hex(c), entry, "its entry \"a\\u00" + Hex(c) + "b\" has a name that holds a control character"});
  }
  std::string const part255(255, 'p');
  std::string longName;
  while (longName.size() < 1024) longName += std::string(99, 'q') + "/";
  longName.resize(1025);
  cases.insert(
      cases.end(),
      {
          {"Empty", "", "has an empty name"},
          {"Nul", std::string("readme.txt\0.exe", 15), "its entry \"readme.txt\\x00.exe\" has a name that holds a NUL"},
          {"Slash", "/", "has an absolute name"},
          {"AbsoluteNested", "/home/user/.profile", "its entry \"/home/user/.profile\" has an absolute name"},
          {"DotName", ".", "has an empty or \".\" part"},
          {"DotInTheMiddle", "a/./b", "has an empty or \".\" part"},
          {"ParentName", "..", "has \"..\" in its name"},
          {"ParentAtTheEnd", "a/b/..", "has \"..\" in its name"},
          {"EmptyLastPart", "a/b//", "is a folder"},
          {"LeadingEmptyPart", "//a", "has an absolute name"},
          {"UncPath", "\\\\server\\share\\evil", "has a backslash in its name"},
          {"InvalidUtf8",
           "a\xFF\xFE"
           "b",
           "its entry \"a\\xFF\\xFEb\" has a name that is not UTF-8"},
          {"PartOf255Bytes", "dir/" + part255, ""},
          {"PartOf256Bytes", "dir/" + part255 + "p", "has a part of 256 bytes in its name, more than the 255"},
          {"NameOf1024Bytes", longName.substr(0, 1024), ""},
          {"NameOf1025Bytes", longName, "has a name of 1025 bytes, more than the 1024 a name may have"},
          {"NameOf65535Bytes", std::string(65535, 'z'), "has a name of 65535 bytes"},
      });
  return cases;
}

class RawEntryName : public ::testing::TestWithParam<RawNameCase> {};

TEST_P(RawEntryName, IsCheckedWhenTheArchiveOpens) {
  auto const& c = GetParam();
  std::string const bytes = WriteRawZip({{"ok.txt", "x"}, {c.entry, "y"}});
  if (c.messagePart.empty()) {
    PackageArchive const archive(bytes, PackageLimits{});
    EXPECT_NE(archive.Find(c.entry), nullptr);
    return;
  }
  EXPECT_THROW_HRESULT(Open(bytes), ERROR_INSTALL_INVALID_PACKAGE, c.messagePart);
}

INSTANTIATE_TEST_SUITE_P(Cases, RawEntryName, ::testing::ValuesIn(RawNameCases()),
                         [](auto const& tested) { return tested.param.label; });

TEST(EntryKinds, NameThatAppearsTwiceIsRefused) {
  EXPECT_THROW_HRESULT(Open(WriteRawZip({{"a.txt", "first"}, {"b.txt", "b"}, {"a.txt", "second"}})),
                       ERROR_INSTALL_INVALID_PACKAGE, "its entry \"a.txt\" appears twice");
  EXPECT_THROW_HRESULT(Open(WriteRawZip({{"AppxManifest.xml", "<Package/>"}, {"AppxManifest.xml", "<Other/>"}})),
                       ERROR_INSTALL_INVALID_PACKAGE, "its entry \"AppxManifest.xml\" appears twice");
}

// More than 65535 entries take the zip64 end records, which libzip and this system's own
// reading of the directory must agree on.
TEST(EntryKinds, ManyEntriesOpenWhenTheLimitAllows) {
  std::vector<RawZipEntry> entries;
  for (unsigned i = 0; i < 70'000; ++i) {
    RawZipEntry entry{"f/" + std::to_string(i), "x"};
    entry.deflate = false;
    entries.push_back(std::move(entry));
  }
  std::string const bytes = WriteRawZip(entries);
  PackageArchive archive(bytes, With(&PackageLimits::entries, 70'000));
  ASSERT_EQ(archive.Entries().size(), 70'000u);
  EXPECT_EQ(archive.ReadAll(*archive.Find("f/69999"), 1), "x");
  EXPECT_THROW_HRESULT(Open(bytes, With(&PackageLimits::entries, 69'999)), ERROR_INSTALL_INVALID_PACKAGE,
                       "it holds 70000 entries, more than the 69999");
}

// Sizes in the headers that are not the entry's: the directory is believed only as far as
// the bytes bear it out.
TEST(Reading, InflatingStopsOnceAnEntryYieldsMoreThanItDeclares) {
  RawZipEntry bomb{"zeros.bin", {}};
  bomb.zeros = std::uint64_t{64} * 1024 * 1024;
  bomb.declaredSize = 4096;
  std::string const bytes = WriteRawZip({bomb});
  PackageArchive archive(bytes, PackageLimits{});
  std::uint64_t handed = 0;
  EXPECT_THROW_HRESULT(
      archive.Read(*archive.Find("zeros.bin"), [&](std::string_view piece) { handed += piece.size(); }),
      ERROR_INSTALL_OPEN_PACKAGE_FAILED, "its entry \"zeros.bin\"");
  EXPECT_LE(handed, 4096u);
}

struct LyingCase {
  char const* name;
  RawZipEntry entry;
  winrt::hresult code;
  char const* messagePart;
};

void PrintTo(LyingCase const& c, std::ostream* os) { *os << c.name; }

class LyingHeader : public ::testing::TestWithParam<LyingCase> {};

// Refused when the archive opens or when the entry is read, never read as if true.
TEST_P(LyingHeader, IsRefused) {
  auto const& c = GetParam();
  std::string const bytes = WriteRawZip({{"first.txt", "first"}, c.entry});
  EXPECT_THROW_HRESULT(
      {
        PackageArchive archive(bytes, PackageLimits{});
        for (auto const& entry : archive.Entries()) archive.Read(entry, [](std::string_view) {});
      },
      c.code, c.messagePart);
}

RawZipEntry Lying(std::string bytes, std::optional<std::uint32_t> size, std::optional<std::uint32_t> compressed,
                  std::optional<std::uint32_t> centralOnly, bool deflate = true) {
  RawZipEntry entry{"data.bin", std::move(bytes)};
  entry.declaredSize = size;
  entry.declaredCompressedSize = compressed;
  entry.centralOnlySize = centralOnly;
  entry.deflate = deflate;
  return entry;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LyingHeader,
    ::testing::Values(
        LyingCase{"SmallerThanItIs", Lying(std::string(100000, 'a'), 10, {}, {}), ERROR_INSTALL_OPEN_PACKAGE_FAILED,
                  "its entry \"data.bin\""},
        LyingCase{"LargerThanItIs", Lying("0123456789", 5000, {}, {}), ERROR_INSTALL_OPEN_PACKAGE_FAILED,
                  "its entry \"data.bin\""},
        LyingCase{"StoredLargerThanItIs", Lying("0123456789", 5000, 5000, {}, false), ERROR_INSTALL_OPEN_PACKAGE_FAILED,
                  "its zip archive is damaged (the data of \"data.bin\" runs past the start of the directory)"},
        LyingCase{"DirectoryAndLocalHeaderDisagree", Lying("0123456789", {}, {}, 11), ERROR_INSTALL_OPEN_PACKAGE_FAILED,
                  "its zip archive is damaged (the local header of \"data.bin\" gives other sizes than the directory)"},
        LyingCase{"CompressedSizeBeyondTheArchive", Lying("0123456789", {}, 0x7FFFFFF0, {}),
                  ERROR_INSTALL_OPEN_PACKAGE_FAILED, "the data of \"data.bin\" runs past the start of the directory"},
        LyingCase{"NoCompressedBytes", Lying("0123456789", {}, 0, {}), ERROR_INSTALL_INVALID_PACKAGE,
                  "more than 1000 times its compressed size"}),
    [](auto const& tested) { return std::string(tested.param.name); });

TEST(Reading, LocalHeaderThatNamesAnotherEntryIsRefused) {
  RawZipEntry entry{"data.bin", "0123456789"};
  entry.localName = "other.bin";
  EXPECT_THROW_HRESULT(Open(WriteRawZip({{"first.txt", "first"}, entry})), ERROR_INSTALL_OPEN_PACKAGE_FAILED,
                       "the local header of \"data.bin\" gives it another name");
}

TEST(Reading, EndRecordThatCountsOtherThanTheDirectoryHoldsIsRefused) {
  std::vector<RawZipEntry> const entries = {{"a.txt", "a"}, {"b.txt", "b"}};
  Corvanta::PackageTool::RawZipOptions more;
  more.declaredCount = 3;
  EXPECT_THROW_HRESULT(Open(WriteRawZip(entries, more)), ERROR_INSTALL_OPEN_PACKAGE_FAILED,
                       "its end record counts more entries than its directory holds");
  Corvanta::PackageTool::RawZipOptions fewer;
  fewer.declaredCount = 1;
  EXPECT_THROW_HRESULT(Open(WriteRawZip(entries, fewer)), ERROR_INSTALL_OPEN_PACKAGE_FAILED,
                       "its directory holds more than its end record counts");
}

// Entries whose data overlap expand one archive's bytes many times over: each entry's
// header and data must end before the next entry's begin.
TEST(Reading, EntriesThatShareTheirDataAreRefused) {
  // The first, stored, claims as its data its own bytes and all of the second entry.
  RawZipEntry second{"second.txt", "payload"};
  second.deflate = false;
  std::uint32_t const secondLength = static_cast<std::uint32_t>(30 + second.name.size() + second.bytes.size());
  RawZipEntry first{"first.txt", "head"};
  first.deflate = false;
  first.declaredSize = static_cast<std::uint32_t>(first.bytes.size()) + secondLength;
  first.declaredCompressedSize = first.declaredSize;
  EXPECT_THROW_HRESULT(Open(WriteRawZip({first, second})), ERROR_INSTALL_OPEN_PACKAGE_FAILED,
                       "two of its entries share their data");
}

}  // namespace
