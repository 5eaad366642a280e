/*
 * Locates and cross-checks the records of a zip archive held in memory. The constructor searches
 * backwards for the end record, follows it to the zip64 end record when a value did not fit, and
 * settles the directory's offset, size and entry count. ReadEntries relies on those three values:
 * it walks the directory, compares each record with its local header, and finally looks for
 * overlapping entries. Reads go through Reader, which checks their bounds, and a failed check
 * leaves as an exception, so no partial list is returned.
 */
#include "ZipDirectory.h"

#include <algorithm>

#include "../foundation/HresultError.h"
#include "../foundation/Strings.h"

namespace winrt::impl {

namespace {

constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kZip64EndSize = 56;
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kLocalSize = 30;
constexpr std::uint16_t kZip64ExtraId = 0x0001;
constexpr std::uint16_t kDataDescriptorFlag = 0x0008;
constexpr std::uint32_t kNoSize = 0xFFFFFFFF;  // the value is in the zip64 extra field

[[noreturn]] void Damaged(std::string const& why) {
  throw hresult_error(ERROR_INSTALL_OPEN_PACKAGE_FAILED, "its zip archive is damaged (" + why + ")");
}

// Little-endian reads that fail as damage rather than reading past the archive.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : m_bytes(bytes) {}
  bool Fits(std::uint64_t at, std::uint64_t length) const {
    // Written without at + length, which could wrap around for offsets taken from the archive. The
    // first test keeps the subtraction from going below zero: with 100 bytes, at 90 and length 20,
    // 20 <= 10 fails.
    return at <= m_bytes.size() && length <= m_bytes.size() - at;
  }
  std::uint64_t Read(std::uint64_t at, int length) const {
    if (!Fits(at, static_cast<std::uint64_t>(length))) Damaged("a record runs past the end of the archive");
    std::uint64_t value = 0;
    // Goes from the last byte to the first, so the bytes 50 4B 01 02 give 0x02014B50. The cast
    // keeps a byte of 0x80 or more from being sign-extended over the bits already gathered.
    for (int i = length - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(m_bytes[at + i]);
    return value;
  }
  std::uint16_t U16(std::uint64_t at) const { return static_cast<std::uint16_t>(Read(at, 2)); }
  std::uint32_t U32(std::uint64_t at) const { return static_cast<std::uint32_t>(Read(at, 4)); }
  std::uint64_t U64(std::uint64_t at) const { return Read(at, 8); }
  std::string_view Text(std::uint64_t at, std::uint64_t length) const {
    if (!Fits(at, length)) Damaged("a record runs past the end of the archive");
    return m_bytes.substr(at, length);
  }

 private:
  std::string_view m_bytes;
};

// A name for a message about damage: its start, with anything but printable ASCII shown
// as a question mark.
std::string Shown(std::string_view name) {
  std::string out = "\"";
  for (char c : name.substr(0, 64)) out.push_back(c >= 0x20 && c < 0x7F ? c : '?');
  return out + (name.size() > 64 ? "...\"" : "\"");
}

}  // namespace

ZipDirectory::ZipDirectory(std::string_view bytes) : m_bytes(bytes) {
  Reader const reader(bytes);
  if (bytes.size() < kEndSize) throw hresult_error(ERROR_INSTALL_OPEN_PACKAGE_FAILED, "it is not a zip archive");
  // The end record is the last 22 bytes but for a comment of up to 65535 bytes.
  std::uint64_t end = bytes.size() - kEndSize;
  // For an archive of 100000 bytes the search starts at 99978 and stops at 34443; for one of 100
  // bytes it runs from 78 down to 0.
  std::uint64_t const lowest = end > 0xFFFF ? end - 0xFFFF : 0;
  // The signature alone is not enough, since a comment may contain the same four bytes. The
  // comment length at offset 20 must also reach exactly to the end of the archive.
  while (reader.U32(end) != kEndSignature || end + kEndSize + reader.U16(end + 20) != bytes.size()) {
    if (end == lowest) throw hresult_error(ERROR_INSTALL_OPEN_PACKAGE_FAILED, "it is not a zip archive");
    --end;
  }
  if (reader.U16(end + 4) != 0 || reader.U16(end + 6) != 0) Damaged("it spans more than one disk");
  m_count = reader.U16(end + 10);
  m_directorySize = reader.U32(end + 12);
  m_directoryOffset = reader.U32(end + 16);
  std::uint64_t directoryEnd = end;
  // One value with all bits set is enough to send all three to the zip64 record, whose fields are
  // 64 bits wide.
  if (m_count == 0xFFFF || m_directorySize == kNoSize || m_directoryOffset == kNoSize) {
    if (end < kZip64LocatorSize || reader.U32(end - kZip64LocatorSize) != kZip64LocatorSignature) {
      Damaged("its end record refers to a zip64 end record that is not there");
    }
    std::uint64_t const zip64End = reader.U64(end - kZip64LocatorSize + 8);
    // The record must fit in the archive and begin no later than its locator, which also keeps
    // directoryEnd from passing the end record.
    if (!reader.Fits(zip64End, kZip64EndSize) || zip64End > end - kZip64LocatorSize ||
        reader.U32(zip64End) != kZip64EndSignature) {
      Damaged("its zip64 end record is not where its locator says");
    }
    m_count = reader.U64(zip64End + 32);
    m_directorySize = reader.U64(zip64End + 40);
    m_directoryOffset = reader.U64(zip64End + 48);
    // The zip64 record stands between the directory and the end record, so the directory has to
    // stop where it begins.
    directoryEnd = zip64End;
  }
  // The directory must fill the whole gap before the end records: with an offset of 900 and an end
  // of 1000, only a size of 100 passes. The first test keeps the subtraction from wrapping.
  if (m_directoryOffset > directoryEnd || m_directorySize != directoryEnd - m_directoryOffset) {
    Damaged("its directory is not where its end record says");
  }
}

std::vector<ZipDirectoryEntry> ZipDirectory::ReadEntries() const {
  Reader const reader(m_bytes);
  // Each record takes 46 bytes at least: a count beyond that is a lie, found before any
  // memory is set aside for it.
  if (m_count > m_directorySize / kCentralSize) Damaged("its end record counts more entries than its directory holds");
  std::vector<ZipDirectoryEntry> entries;
  entries.reserve(static_cast<std::size_t>(m_count));
  std::uint64_t at = m_directoryOffset;
  std::uint64_t const directoryEnd = m_directoryOffset + m_directorySize;
  for (std::uint64_t index = 0; index < m_count; ++index) {
    if (at + kCentralSize > directoryEnd || reader.U32(at) != kCentralSignature) {
      Damaged("its directory holds fewer entries than its end record counts");
    }
    ZipDirectoryEntry entry;
    entry.compressedSize = reader.U32(at + 20);
    entry.size = reader.U32(at + 24);
    std::uint16_t const nameLength = reader.U16(at + 28);
    std::uint16_t const extraLength = reader.U16(at + 30);
    std::uint16_t const commentLength = reader.U16(at + 32);
    entry.localOffset = reader.U32(at + 42);
    entry.name = std::string(reader.Text(at + kCentralSize, nameLength));
    // Decided before the loop, which overwrites these values. When none of them has all bits set,
    // the extra fields are not walked at all.
    bool const hadZip64Fields =
        entry.size == kNoSize || entry.compressedSize == kNoSize || entry.localOffset == kNoSize;
    // The zip64 extra field gives, in this order, whichever of these did not fit.
    for (std::uint64_t extra = at + kCentralSize + nameLength, extraEnd = extra + extraLength;
         hadZip64Fields && extra + 4 <= extraEnd;) {
      std::uint16_t const id = reader.U16(extra);
      std::uint16_t const length = reader.U16(extra + 2);
      if (extra + 4 + length > extraEnd) Damaged("the extra fields of " + Shown(entry.name) + " run past their record");
      if (id == kZip64ExtraId) {
        std::uint64_t field = extra + 4;
        std::uint64_t const fieldEnd = field + length;
        // Values that fit are skipped and take no space in the field. If size and localOffset are
        // all ones and compressedSize is 500, the first 8 bytes are the size and the next 8 the
        // offset.
        for (std::uint64_t* value : {&entry.size, &entry.compressedSize, &entry.localOffset}) {
          if (*value != kNoSize) continue;
          if (field + 8 > fieldEnd) Damaged("the zip64 sizes of " + Shown(entry.name) + " are missing");
          *value = reader.U64(field);
          field += 8;
        }
      }
      extra += 4 + length;
    }
    at += kCentralSize + nameLength + extraLength + commentLength;
    // Reader only bounds reads by the whole archive; this check is what keeps a record's name,
    // extra fields and comment inside the directory.
    if (at > directoryEnd) Damaged("the record of " + Shown(entry.name) + " runs past the directory");

    std::uint64_t const local = entry.localOffset;
    if (!reader.Fits(local, kLocalSize) || reader.U32(local) != kLocalSignature) {
      Damaged("the local header of " + Shown(entry.name) + " is not where the directory says");
    }
    std::uint16_t const flags = reader.U16(local + 6);
    std::uint16_t const localNameLength = reader.U16(local + 26);
    std::uint16_t const localExtraLength = reader.U16(local + 28);
    // A reader that goes by local headers and one that goes by the directory must see the same
    // name.
    if (reader.Text(local + kLocalSize, localNameLength) != entry.name) {
      Damaged("the local header of " + Shown(entry.name) + " gives it another name");
    }
    std::uint32_t const localCompressed = reader.U32(local + 18);
    std::uint32_t const localSize = reader.U32(local + 22);
    // With the flag set the real sizes come after the data, and all ones defers to the local zip64
    // field, so in those cases the two sets are not compared.
    if (!(flags & kDataDescriptorFlag) && localCompressed != kNoSize && localSize != kNoSize &&
        (localCompressed != entry.compressedSize || localSize != entry.size)) {
      Damaged("the local header of " + Shown(entry.name) + " gives other sizes than the directory");
    }
    std::uint64_t const data = local + kLocalSize + localNameLength + localExtraLength;
    // Subtracting instead of adding keeps a huge compressedSize from wrapping past the check. It
    // also means that the span ends computed below cannot overflow.
    if (data > m_directoryOffset || entry.compressedSize > m_directoryOffset - data) {
      Damaged("the data of " + Shown(entry.name) + " runs past the start of the directory");
    }
    entries.push_back(std::move(entry));
  }
  // Bytes left over would be records that the count hides.
  if (at != directoryEnd) Damaged("its directory holds more than its end record counts");

  // Sorted by where they start, each entry's header and data must end before the next
  // begins.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;  // start, end
  spans.reserve(entries.size());
  for (auto const& entry : entries) {
    std::uint64_t const local = entry.localOffset;
    std::uint64_t const data = local + kLocalSize + reader.U16(local + 26) + reader.U16(local + 28);
    spans.emplace_back(local, data + entry.compressedSize);
  }
  std::sort(spans.begin(), spans.end());
  // After sorting, comparing neighbours is enough. Spans 0 to 100 and 100 to 180 may touch, but a
  // second one starting at 60 is refused. Two records pointing at one local header are caught too,
  // as a span is at least 30 bytes long.
  for (std::size_t i = 1; i < spans.size(); ++i) {
    if (spans[i].first < spans[i - 1].second) Damaged("two of its entries share their data");
  }
  return entries;
}

}  // namespace winrt::impl
