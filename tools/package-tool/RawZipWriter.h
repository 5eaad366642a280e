#pragma once
// The raw zip writer: writes zip archives byte by byte, without libzip, so that tests can
// make archives that no well-behaved writer would: names with any bytes (NUL, control
// characters, empty, up to 65535 bytes), the same name twice, sizes in the headers that
// are not the entry's, an entry of many zeros that is never held in memory whole, and as
// many entries as asked (the zip64 end records are written when there are more than
// 65535). Failures throw std::runtime_error.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "PackageWriter.h"

namespace Corvanta::PackageTool {

struct RawZipEntry {
  std::string name;   // written as it is, any bytes
  std::string bytes;  // its content
  std::uint32_t mode = 0100644;
  bool deflate = true;  // else stored
  // When not zero: the content is this many zero bytes instead of `bytes`, deflated piece
  // by piece (a zip bomb's payload).
  std::uint64_t zeros = 0;
  // What the local header and the central directory claim, when not the truth.
  std::optional<std::uint32_t> declaredSize = std::nullopt;
  std::optional<std::uint32_t> declaredCompressedSize = std::nullopt;
  // Only the central directory's claim; the local header keeps the truth.
  std::optional<std::uint32_t> centralOnlySize = std::nullopt;
  // The name its local header gives, when not `name`.
  std::optional<std::string> localName = std::nullopt;
};

struct RawZipOptions {
  // The number of entries the end record claims, when not the truth.
  std::optional<std::uint16_t> declaredCount;
};

// The archive's bytes.
std::string WriteRawZip(std::vector<RawZipEntry> const& entries, RawZipOptions const& options = {});

// A signed package written by the raw writer: the manifest, the payload and a block map
// that lists each payload entry with its declared size (its real one when none is
// declared) and the SHA-256 of `bytes`, then the signature.
std::string WriteRawPackage(std::string const& manifest, std::vector<RawZipEntry> const& payload,
                            PublisherKey const& publisher);

}  // namespace Corvanta::PackageTool
