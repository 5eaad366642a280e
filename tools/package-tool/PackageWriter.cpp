/*
 * Builds a signed package in memory: a zip archive holding a manifest, the payload, a block map
 * with each listed entry's size and SHA-256 digest, and a detached CMS signature over the block
 * map. WritePackage runs the steps in that order, and PackageFlaws lets a caller spoil single
 * steps to get a package that is wrong in a chosen way. ZipWriter keeps the entries' bytes alive
 * until Finish closes the archive and reads it back. DeclareSize then patches the finished bytes,
 * since it needs the final headers. Failures are thrown as std::runtime_error with the task's
 * prefix.
 */
#include "PackageWriter.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <zip.h>

#include <array>
#include <charconv>
#include <cstring>
#include <deque>
#include <memory>
#include <stdexcept>

#include "OpenSslHelpers.h"

namespace Corvanta::PackageTool {

namespace {

constexpr char kManifestEntry[] = "AppxManifest.xml";
constexpr char kBlockMapEntry[] = "AppxBlockMap.xml";
constexpr char kSignatureEntry[] = "AppxSignature.p7s";

struct CmsFree {
  void operator()(CMS_ContentInfo* cms) const noexcept { CMS_ContentInfo_free(cms); }
};

// Shared by the functions here so that their failures start with the same words. It holds only a
// view of a literal, so it needs no set-up at run time.
constexpr OpenSslHelpers kOpenSsl("making the package");

[[noreturn]] void Fail(std::string const& what) { kOpenSsl.Fail(what); }

std::string Decimal(std::uint64_t value) {
  // The largest 64-bit value has 20 digits, so to_chars cannot run out of room.
  std::array<char, 24> digits{};
  auto const end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
  return std::string(digits.data(), end);
}

// Text for an XML attribute value or element.
std::string Escaped(std::string_view text) {
  // Works byte by byte, so UTF-8 text passes through unchanged: A & "B" becomes A &amp;
  // &quot;B&quot;. Apostrophes stay, which is fine because the attributes written here use double
  // quotes.
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Returns the signature in DER form. The PEM texts are parsed at each call, and the key is matched
// against the certificate first, so a mixed-up pair fails with a clear message.
std::string Sign(std::string const& blockMap, PublisherKey const& publisher, bool sha1) {
  OpenSslCertificate const certificate =
      kOpenSsl.ReadCertificate(publisher.certificatePem, "the publisher certificate is not a PEM certificate");
  OpenSslKey const key = kOpenSsl.ReadPrivateKey(publisher.privateKeyPem, "the publisher key is not a PEM private key");
  if (X509_check_private_key(certificate.get(), key.get()) != 1)
    Fail("the publisher key does not belong to its certificate");

  // BINARY signs the bytes without converting line ends, DETACHED leaves the block map out of the
  // signature, and PARTIAL postpones the signing so that a signer with a chosen digest can be
  // added first.
  unsigned const flags = CMS_BINARY | CMS_DETACHED | CMS_PARTIAL;
  OpenSslBio const content(BIO_new_mem_buf(blockMap.data(), static_cast<int>(blockMap.size())));
  std::unique_ptr<CMS_ContentInfo, CmsFree> const cms(CMS_sign(nullptr, nullptr, nullptr, nullptr, flags));
  if (!content || !cms) Fail("CMS_sign");
  if (!CMS_add1_signer(cms.get(), certificate.get(), key.get(), sha1 ? EVP_sha1() : EVP_sha256(), flags)) {
    Fail("adding the signer");
  }
  // Only here is the content read, digested and signed; the calls before it just prepare the
  // structure.
  if (CMS_final(cms.get(), content.get(), nullptr, flags) != 1) Fail("signing the block map");
  OpenSslBio const out(BIO_new(BIO_s_mem()));
  if (!out || i2d_CMS_bio(out.get(), cms.get()) != 1) Fail("writing the signature");
  return OpenSslHelpers::MemoryContents(out.get());
}

std::uint16_t Read16(std::string const& bytes, std::size_t at) {
  // Zip numbers are little-endian. The casts to unsigned char stop a byte of 0x80 or more from
  // being sign-extended: 0x50, 0x4B gives 0x4B50.
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    (static_cast<unsigned char>(bytes[at + 1]) << 8));
}
std::uint32_t Read32(std::string const& bytes, std::size_t at) {
  return std::uint32_t{Read16(bytes, at)} | (std::uint32_t{Read16(bytes, at + 2)} << 16);
}
void Write32(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Rewrites the uncompressed size that the central directory and the local header give for
// `name`, as a hand-made (or malicious) archive might.
void DeclareSize(std::string& zip, std::string const& name, std::uint32_t size) {
  constexpr std::uint32_t kEndSignature = 0x06054b50;
  constexpr std::uint32_t kCentralSignature = 0x02014b50;
  if (zip.size() < 22) Fail("the archive is too short to have a directory");
  // The end record takes 22 bytes and may be followed by a comment, so the search starts at the
  // last place it fits and moves towards the front.
  std::size_t end = zip.size() - 22;
  while (Read32(zip, end) != kEndSignature) {
    if (end == 0) Fail("the archive has no end of central directory");
    --end;
  }
  // The end record gives the directory's offset at 16 and its number of entries at 10.
  std::size_t at = Read32(zip, end + 16);
  std::uint16_t const count = Read16(zip, end + 10);
  for (std::uint16_t i = 0; i < count; ++i) {
    if (at + 46 > zip.size() || Read32(zip, at) != kCentralSignature) Fail("the central directory is not as written");
    std::uint16_t const nameLength = Read16(zip, at + 28);
    std::uint16_t const extraLength = Read16(zip, at + 30);
    std::uint16_t const commentLength = Read16(zip, at + 32);
    if (zip.compare(at + 46, nameLength, name) == 0 && nameLength == name.size()) {
      // Both headers are patched so that they agree: the size is at 24 in the directory entry and
      // at 22 in the local header, whose offset is at 42. The compressed data stays as it was.
      Write32(zip, at + 24, size);
      Write32(zip, Read32(zip, at + 42) + 22, size);
      return;
    }
    // An entry is 46 fixed bytes plus three variable parts: a 16-byte name with no extra field or
    // comment puts the next one 62 bytes on.
    at += 46 + nameLength + extraLength + commentLength;
  }
  Fail("the archive has no entry \"" + name + "\" whose size could be declared");
}

// Owns one libzip archive written to memory. Call Add for each entry, then Finish once; without
// Finish the destructor discards the archive.
class ZipWriter {
 public:
  ZipWriter() {
    zip_error_t error;
    zip_error_init(&error);
    m_output = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (m_output) {
      // The archive takes over one reference to the buffer. This second one keeps the buffer
      // readable after zip_close has released the archive's.
      zip_source_keep(m_output);
      m_zip = zip_open_from_source(m_output, ZIP_TRUNCATE, &error);
    }
    // The text belongs to the error object, so it is copied before zip_error_fini.
    std::string const text = zip_error_strerror(&error);
    zip_error_fini(&error);
    if (!m_zip) {
      if (m_output) zip_source_free(m_output);
      throw std::runtime_error("making the package failed: the archive could not be started (" + text + ")");
    }
  }
  ZipWriter(ZipWriter const&) = delete;
  ZipWriter& operator=(ZipWriter const&) = delete;
  ~ZipWriter() {
    if (m_zip) zip_discard(m_zip);
    zip_source_free(m_output);
  }

  void Add(std::string const& name, std::string bytes, std::uint32_t mode) {
    // libzip reads the bytes when the archive is closed.
    auto const& kept = m_kept.emplace_back(std::move(bytes));
    zip_source_t* const source = zip_source_buffer(m_zip, kept.data(), kept.size(), 0);
    if (!source) Fail("the entry \"" + name + "\" could not be added: " + zip_strerror(m_zip));
    // A failed add leaves the source with the caller, so it can be offered again below and must be
    // freed if that fails too.
    zip_int64_t index = zip_file_add(m_zip, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    // libzip takes as UTF-8 only names it deems text; any other name goes in as raw bytes.
    if (index < 0) index = zip_file_add(m_zip, name.c_str(), source, ZIP_FL_ENC_CP437);
    if (index < 0) {
      zip_source_free(source);
      Fail("the entry \"" + name + "\" could not be added: " + zip_strerror(m_zip));
    }
    auto const entry = static_cast<zip_uint64_t>(index);
    // On Unix the mode sits in the upper half of the external attributes: 0100644 is 0x81A4 and is
    // stored as 0x81A40000.
    if (zip_set_file_compression(m_zip, entry, ZIP_CM_DEFLATE, 0) != 0 ||
        zip_file_set_external_attributes(m_zip, entry, 0, ZIP_OPSYS_UNIX, mode << 16) != 0) {
      Fail("the entry \"" + name + "\" could not be set up: " + zip_strerror(m_zip));
    }
  }

  std::string Finish() {
    if (zip_close(m_zip) != 0) Fail(std::string("the archive could not be written: ") + zip_strerror(m_zip));
    // A successful zip_close has freed the archive, so the destructor must not discard it. After a
    // failed close the pointer stays set and the destructor does.
    m_zip = nullptr;
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_source_stat(m_output, &stat) != 0 || zip_source_open(m_output) != 0)
      Fail("the archive could not be read back");
    std::string bytes(static_cast<std::size_t>(stat.size), '\0');
    zip_int64_t const got = zip_source_read(m_output, bytes.data(), bytes.size());
    zip_source_close(m_output);
    if (got < 0 || static_cast<std::uint64_t>(got) != stat.size) Fail("the archive could not be read back");
    return bytes;
  }

 private:
  zip_source_t* m_output = nullptr;
  zip_t* m_zip = nullptr;
  std::deque<std::string> m_kept;
};

}  // namespace

std::string Sha256Hex(std::string_view bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1) Fail("SHA-256");
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  // SHA-256 fills 32 of the buffer's bytes, giving 64 lower-case digits, high half first: 0x3F
  // becomes "3f".
  for (unsigned int i = 0; i < length; ++i) {
    hex.push_back(kHex[digest[i] >> 4]);
    hex.push_back(kHex[digest[i] & 0x0F]);
  }
  return hex;
}

std::string BlockMapText(std::vector<BlockMapLine> const& lines) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<BlockMap HashMethod=\"SHA256\">\n";
  for (auto const& line : lines) {
    // The digest goes in unescaped, as hexadecimal digits need no escaping; names may hold any
    // character.
    xml += "  <File Name=\"" + Escaped(line.name) + "\" Size=\"" + Decimal(line.size) + "\" Digest=\"" + line.digest +
           "\"/>\n";
  }
  xml += "</BlockMap>\n";
  return xml;
}

std::string MakeManifest(ManifestFields const& fields) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
         "<Package xmlns=\"http://schemas.microsoft.com/appx/manifest/foundation/windows10\">\n"
         "  <Identity Name=\"" +
         Escaped(fields.name) + "\" Publisher=\"" + Escaped(fields.publisher) + "\" Version=\"" +
         Escaped(fields.version) +
         "\" />\n"
         "  <Properties>\n"
         "    <DisplayName>" +
         Escaped(fields.displayName) +
         "</DisplayName>\n"
         "  </Properties>\n"
         "</Package>\n";
}

std::string MakeBlockMap(std::vector<std::pair<std::string, std::string>> const& entries) {
  std::vector<BlockMapLine> lines;
  for (auto const& [name, bytes] : entries) lines.push_back({name, bytes.size(), Sha256Hex(bytes)});
  return BlockMapText(lines);
}

std::string SignBlockMap(std::string const& blockMap, PublisherKey const& publisher) {
  return Sign(blockMap, publisher, false);
}

std::string WritePackage(std::string const& manifest, std::vector<PackageEntry> const& payload,
                         PublisherKey const& publisher, PackageFlaws const& flaws) {
  std::vector<PackageEntry> entries;
  // The manifest comes first and is listed in the block map like any payload entry.
  if (!flaws.omitManifest) entries.push_back({kManifestEntry, manifest});
  entries.insert(entries.end(), payload.begin(), payload.end());

  std::vector<BlockMapLine> lines;
  for (auto const& entry : entries) {
    BlockMapLine line{entry.name, entry.bytes.size(), Sha256Hex(entry.bytes)};
    // Hashes altered bytes, so the digest is well formed but does not match the entry.
    if (entry.name == flaws.corruptDigestOf) line.digest = Sha256Hex(entry.bytes + "changed");
    if (entry.name == flaws.wrongSizeOf) line.size += 1;
    lines.push_back(std::move(line));
  }
  // These lines describe an empty file, and no entry is added to the archive for them.
  for (auto const& missing : flaws.listedButMissing) lines.push_back({missing, 0, Sha256Hex("")});
  std::string blockMap = flaws.blockMapText.empty() ? BlockMapText(lines) : flaws.blockMapText;

  std::string signature =
      flaws.garbageSignature ? std::string("this is no signature") : Sign(blockMap, publisher, flaws.signWithSha1);
  // Added white space keeps the XML well formed with the same meaning, so only the signature check
  // can notice the change.
  if (flaws.changeBlockMapAfterSigning) blockMap.insert(blockMap.rfind("</BlockMap>"), "  \n");

  ZipWriter zip;
  // The bytes are moved out here, so the digests and sizes must have been taken before.
  for (auto& entry : entries) zip.Add(entry.name, std::move(entry.bytes), entry.mode);
  // Added after the block map was made, so it has no line for them.
  for (auto const& entry : flaws.unlistedEntries) zip.Add(entry.name, entry.bytes, entry.mode);
  if (!flaws.omitBlockMap) zip.Add(kBlockMapEntry, std::move(blockMap), 0100644);
  if (!flaws.omitSignature) zip.Add(kSignatureEntry, std::move(signature), 0100644);
  std::string bytes = zip.Finish();
  for (auto const& [name, size] : flaws.declaredSizes) DeclareSize(bytes, name, size);
  return bytes;
}

}  // namespace Corvanta::PackageTool
