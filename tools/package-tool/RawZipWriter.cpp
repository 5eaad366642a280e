/*
 * Builds a zip archive in one string, putting down the header fields by hand. Each entry's content
 * is compressed or stored first, because the local header in front of it already carries the CRC
 * and sizes; the same pass gathers the matching central record in a second string, which is
 * appended after the last entry. Declared values change what the headers say, not the data
 * written. The package function lists and signs its entries first and then hands them all to the
 * zip writer.
 */
#include "RawZipWriter.h"

#include <zlib.h>

#include <array>
#include <stdexcept>

namespace Corvanta::PackageTool {

namespace {

constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint16_t kVersionNeeded = 20;
constexpr std::uint16_t kVersionNeededZip64 = 45;
// The high byte, 3, names Unix as the host, so readers look for a Unix mode in the upper half of
// the external attributes.
constexpr std::uint16_t kMadeByUnix = (3 << 8) | 45;
constexpr std::uint16_t kUtf8Flag = 0x0800;

[[noreturn]] void Fail(std::string const& what) { throw std::runtime_error("writing the raw zip failed: " + what); }

// Appends the low two bytes, least significant first, and drops higher bits without a check. Put32
// and Put64 work alike: 0x04034b50 goes out as 50 4b 03 04.
void Put16(std::string& out, std::uint64_t value) {
  for (int i = 0; i < 2; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}
void Put32(std::string& out, std::uint64_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}
void Put64(std::string& out, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

std::uint32_t Narrow(std::uint64_t value, char const* what) {
  if (value > UINT32_MAX) Fail(std::string(what) + " does not fit a zip header without zip64");
  return static_cast<std::uint32_t>(value);
}

// `size` and `crc` describe the content before compression; `data` is what goes into the archive.
struct Compressed {
  std::string data;
  std::uint64_t size = 0;
  std::uint32_t crc = 0;
};

// Feeds `piece` to the deflater, `times` times, appending what it gives to `out`.
void Deflate(z_stream& stream, std::string_view piece, std::uint64_t times, bool finish, std::string& out) {
  std::array<unsigned char, 64 * 1024> buffer{};
  auto const run = [&](int flush) {
    int result = Z_OK;
    // A full buffer may mean that more output is waiting, so the loop goes round again. Under
    // Z_FINISH it also runs until Z_STREAM_END, or the stream would lack its end.
    do {
      stream.next_out = buffer.data();
      stream.avail_out = static_cast<uInt>(buffer.size());
      result = deflate(&stream, flush);
      // Z_BUF_ERROR passes: zlib returns it when a call can make no progress, as after output that
      // filled the buffer exactly, and the stream stays usable.
      if (result == Z_STREAM_ERROR) Fail("deflate");
      out.append(reinterpret_cast<char const*>(buffer.data()), buffer.size() - stream.avail_out);
    } while (stream.avail_out == 0 || (flush == Z_FINISH && result != Z_STREAM_END));
  };
  for (std::uint64_t i = 0; i < times; ++i) {
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
    stream.avail_in = static_cast<uInt>(piece.size());
    run(Z_NO_FLUSH);
  }
  if (finish) run(Z_FINISH);
}

Compressed Compress(RawZipEntry const& entry) {
  Compressed result;
  std::string const zeroPiece(entry.zeros > 0 ? 1024 * 1024 : 0, '\0');
  auto const crcOf = [](std::uint32_t crc, std::string_view piece) {
    return static_cast<std::uint32_t>(
        crc32(crc, reinterpret_cast<Bytef const*>(piece.data()), static_cast<uInt>(piece.size())));
  };
  if (entry.zeros > 0) {
    if (!entry.deflate) Fail("a run of zeros is always deflated");
    z_stream stream{};
    // Negative window bits give a raw deflate stream without zlib's header and trailer, which is
    // what zip method 8 holds.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
      Fail("deflateInit2");
    }
    // 2621440 zeros make 2 whole pieces of 1 MiB and a rest of 524288. The rest may be 0; its
    // Deflate call is still needed to finish the stream.
    std::uint64_t const whole = entry.zeros / zeroPiece.size();
    std::uint64_t const rest = entry.zeros % zeroPiece.size();
    // The empty view has a null pointer, for which crc32 returns its initial value.
    std::uint32_t crc = crcOf(0, {});
    for (std::uint64_t i = 0; i < whole; ++i) crc = crcOf(crc, zeroPiece);
    crc = crcOf(crc, std::string_view(zeroPiece).substr(0, rest));
    Deflate(stream, zeroPiece, whole, false, result.data);
    Deflate(stream, std::string_view(zeroPiece).substr(0, rest), 1, true, result.data);
    deflateEnd(&stream);
    result.size = entry.zeros;
    result.crc = crc;
    return result;
  }
  result.size = entry.bytes.size();
  result.crc = crcOf(crcOf(0, {}), entry.bytes);
  if (!entry.deflate) {
    result.data = entry.bytes;
    return result;
  }
  z_stream stream{};
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    Fail("deflateInit2");
  }
  Deflate(stream, entry.bytes, 1, true, result.data);
  deflateEnd(&stream);
  return result;
}

}  // namespace

std::string WriteRawZip(std::vector<RawZipEntry> const& entries, RawZipOptions const& options) {
  std::string zip;
  std::string central;
  for (auto const& entry : entries) {
    if (entry.name.size() > UINT16_MAX) Fail("a name longer than 65535 bytes does not fit a zip header");
    Compressed const compressed = Compress(entry);
    // The argument of value_or is evaluated either way, so a real size above UINT32_MAX fails even
    // when another is declared.
    std::uint32_t const size = entry.declaredSize.value_or(Narrow(compressed.size, "an entry's size"));
    std::uint32_t const compressedSize =
        entry.declaredCompressedSize.value_or(Narrow(compressed.data.size(), "an entry's compressed size"));
    std::uint16_t const method = entry.deflate ? 8 : 0;
    // Taken before the local header is appended, so it points at that header, as the central
    // record must.
    std::uint32_t const offset = Narrow(zip.size(), "the archive's size");

    Put32(zip, kLocalSignature);
    Put16(zip, kVersionNeeded);
    Put16(zip, kUtf8Flag);
    Put16(zip, method);
    Put32(zip, 0);  // time and date: 1980-00-00, as good as any
    Put32(zip, compressed.crc);
    Put32(zip, compressedSize);
    Put32(zip, size);
    std::string const& localName = entry.localName ? *entry.localName : entry.name;
    Put16(zip, localName.size());
    Put16(zip, 0);
    zip += localName;
    zip += compressed.data;

    Put32(central, kCentralSignature);
    Put16(central, kMadeByUnix);
    Put16(central, kVersionNeeded);
    Put16(central, kUtf8Flag);
    Put16(central, method);
    Put32(central, 0);
    Put32(central, compressed.crc);
    Put32(central, compressedSize);
    Put32(central, entry.centralOnlySize.value_or(size));
    Put16(central, entry.name.size());
    Put16(central, 0);  // extra
    Put16(central, 0);  // comment
    Put16(central, 0);  // disk
    Put16(central, 0);  // internal attributes
    // The mode belongs in the upper 16 bits: 0100644 is 0x81A4 and is written as 0x81A40000.
    Put32(central, std::uint64_t{entry.mode} << 16);
    Put32(central, offset);
    central += entry.name;
  }
  std::uint64_t const centralOffset = zip.size();
  zip += central;
  std::uint64_t const count = entries.size();
  // 0xFFFF in the short count sends readers to the zip64 records, so it can't serve as a plain
  // count: 65534 entries do without these records, 65535 need them. They hold the true count even
  // when options.declaredCount replaces the short one.
  if (count > 0xFFFE) {
    std::uint64_t const zip64End = zip.size();
    Put32(zip, kZip64EndSignature);
    Put64(zip, 44);  // the record's size after this field
    Put16(zip, kMadeByUnix);
    Put16(zip, kVersionNeededZip64);
    Put32(zip, 0);
    Put32(zip, 0);
    Put64(zip, count);
    Put64(zip, count);
    Put64(zip, central.size());
    Put64(zip, centralOffset);
    Put32(zip, kZip64LocatorSignature);
    Put32(zip, 0);
    Put64(zip, zip64End);
    Put32(zip, 1);
  }
  std::uint64_t const shortCount = options.declaredCount ? *options.declaredCount : count > 0xFFFE ? 0xFFFF : count;
  Put32(zip, kEndSignature);
  Put16(zip, 0);
  Put16(zip, 0);
  Put16(zip, shortCount);
  Put16(zip, shortCount);
  Put32(zip, Narrow(central.size(), "the central directory's size"));
  Put32(zip, Narrow(centralOffset, "the central directory's offset"));
  Put16(zip, 0);
  return zip;
}

std::string WriteRawPackage(std::string const& manifest, std::vector<RawZipEntry> const& payload,
                            PublisherKey const& publisher) {
  std::vector<RawZipEntry> entries;
  entries.push_back({"AppxManifest.xml", manifest});
  entries.insert(entries.end(), payload.begin(), payload.end());
  std::vector<BlockMapLine> lines;
  for (auto const& entry : entries) {
    // A declared size wins over the real one, so the block map agrees with the headers' claim;
    // centralOnlySize has no effect here.
    std::uint64_t const size = entry.declaredSize ? *entry.declaredSize
                               : entry.zeros > 0  ? entry.zeros
                                                  : entry.bytes.size();
    lines.push_back({entry.name, size, Sha256Hex(entry.bytes)});
  }
  std::string blockMap = BlockMapText(lines);
  // The signature covers the exact block map text, so it is made before that string is moved into
  // its entry. Neither of the two entries added below is listed in the block map.
  std::string signature = SignBlockMap(blockMap, publisher);
  entries.push_back({"AppxBlockMap.xml", std::move(blockMap)});
  entries.push_back({"AppxSignature.p7s", std::move(signature)});
  return WriteRawZip(entries);
}

}  // namespace Corvanta::PackageTool
