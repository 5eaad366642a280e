#pragma once
// ZipDirectory: a zip archive's directory, read by this system itself before libzip opens
// the archive, so that what libzip would take on trust is checked first and a refusal can
// name the entry: how many entries there are (read from the end record, before any entry
// is), each entry's name byte for byte (a NUL in it included), and where each entry's data
// lies. Every entry's local header must agree with its directory record (name, and sizes
// unless a data descriptor follows the data), its data must lie between its local header
// and the directory, and no two entries' data may overlap (which is how some zip bombs make
// a small archive expand many times over). Nothing is decompressed.
//
// A refusal is an hresult_error: ERROR_INSTALL_OPEN_PACKAGE_FAILED with "it is not a zip
// archive" when there is no end record, else "its zip archive is damaged (...)".

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace winrt::impl {

struct ZipDirectoryEntry {
  std::string name;  // as stored, any bytes
  std::uint64_t compressedSize = 0;
  std::uint64_t size = 0;
  std::uint64_t localOffset = 0;
};

class ZipDirectory {
 public:
  // Reads the end record. REQUIRES: `bytes` outlives the directory.
  explicit ZipDirectory(std::string_view bytes);

  // What the end record says.
  std::uint64_t EntryCount() const noexcept { return m_count; }
  // Reads and checks every entry's record and local header.
  std::vector<ZipDirectoryEntry> ReadEntries() const;

 private:
  std::string_view m_bytes;
  std::uint64_t m_count = 0;
  std::uint64_t m_directoryOffset = 0;
  std::uint64_t m_directorySize = 0;
};

}  // namespace winrt::impl
