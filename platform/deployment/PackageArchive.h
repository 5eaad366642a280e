#pragma once
// PackageArchive: a package's zip archive, read from memory with libzip. Opening it checks
// its central directory before anything is decompressed, first from the bytes themselves
// (ZipDirectory.h) and then as libzip reads it: the archive's size, the number of entries,
// each entry's name (and that no name appears twice), kind, encryption, method, size and
// compression ratio, and the total size (PackageFormat.h). A refusal is an hresult_error whose message follows
// "the package could not be installed: ": ERROR_INSTALL_OPEN_PACKAGE_FAILED for bytes that
// are no zip archive or a damaged one, ERROR_INSTALL_INVALID_PACKAGE for an entry or a size
// that the format does not allow.
//
// Reading an entry yields exactly the size its directory declared, or fails: a damaged
// entry (bad data, wrong CRC, more or fewer bytes) fails with
// ERROR_INSTALL_OPEN_PACKAGE_FAILED. One thread at a time.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "PackageFormat.h"

namespace winrt::impl {

struct ArchiveEntry {
  std::string name;
  std::uint64_t index = 0;
  std::uint64_t size = 0;
  std::uint64_t compressedSize = 0;
  bool executable = false;  // a Unix mode with an execute bit
};

class PackageArchive {
 public:
  // REQUIRES: `bytes` outlives the archive.
  PackageArchive(std::string_view bytes, PackageLimits const& limits);
  // A temporary would not.
  PackageArchive(std::string&& bytes, PackageLimits const& limits) = delete;
  ~PackageArchive();
  PackageArchive(PackageArchive const&) = delete;
  PackageArchive& operator=(PackageArchive const&) = delete;

  std::vector<ArchiveEntry> const& Entries() const noexcept { return m_entries; }
  // Null when the archive has no entry of that name.
  ArchiveEntry const* Find(std::string const& name) const;
  // The sum of the entries' uncompressed sizes.
  std::uint64_t TotalBytes() const noexcept { return m_totalBytes; }

  // Hands the entry's bytes to `sink` in pieces, in order. What sink throws leaves Read.
  void Read(ArchiveEntry const& entry, std::function<void(std::string_view)> const& sink);
  // The whole entry; ERROR_INSTALL_INVALID_PACKAGE when it is larger than `limit`.
  std::string ReadAll(ArchiveEntry const& entry, std::uint64_t limit);

 private:
  struct Handle;
  std::unique_ptr<Handle> m_zip;
  std::vector<ArchiveEntry> m_entries;
  std::unordered_map<std::string, std::size_t> m_index;
  std::uint64_t m_totalBytes = 0;
};

}  // namespace winrt::impl
