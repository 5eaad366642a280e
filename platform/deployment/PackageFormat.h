#pragma once
// The package format the package manager installs, and the bounds it holds every package to.
//
// A package is a zip archive holding:
//   AppxManifest.xml   <Package><Identity Name="N" Publisher="CN=..." Version="a.b.c.d"/>...</Package>
//                      Name: 3 to 50 letters, digits, dots and hyphens, not starting or
//                      ending with a dot and without "..": it names the package's folder in
//                      the store. Publisher: the publisher certificate's whole subject,
//                      written as "CN=Name, O=Org, C=US" (attributes in any order; a value
//                      may be double-quoted, or escape a comma with a backslash). Version:
//                      four numbers from 0 to 65535.
//   payload entries    any other files, by relative path ("bin/tool", "assets/logo.png").
//   AppxBlockMap.xml   <BlockMap HashMethod="SHA256"><File Name=".." Size="bytes"
//                      Digest="64 hex digits"/>...</BlockMap>: one File for every entry of
//                      the archive except the block map itself and the signature, with the
//                      SHA-256 of its uncompressed bytes; nothing more, nothing less.
//   AppxSignature.p7s  a detached CMS signature (DER, SHA-256, one signer) over the exact
//                      bytes of AppxBlockMap.xml, by the publisher certificate, which the
//                      signature carries. Its subject must be the manifest's Publisher, and
//                      it must chain to a certificate of the trusted-publisher folder (a
//                      self-signed publisher certificate placed there is its own anchor).
//
// Root entries whose names begin with "Appx" belong to the format: only the three above may
// appear (the store writes its own record, AppxIdentity, next to them). Entry names are
// UTF-8 relative paths with "/" between folders; none may be absolute, hold a "..", "."
// or empty part, a backslash, a NUL or a control character (C0, DEL or C1), be longer than
// the limits below, appear twice, name a folder or a symbolic link, or be encrypted.
// Everything is checked before anything is unpacked.
//
// What a refusal carries (Hresult.h), with a text that names the package and the cause:
//   ERROR_INSTALL_OPEN_PACKAGE_FAILED (0x80073CF0)  no zip archive, or a damaged one (its
//       records disagree, or an entry's data runs past the directory or overlaps another's,
//       or inflates to other than its declared size); a
//       signature that is no CMS signature, does not verify or is not SHA-256; a signer
//       other than the manifest's Publisher; a name installed from another publisher
//   ERROR_INSTALL_INVALID_PACKAGE (0x80073CF2)  a bound below exceeded, an entry name or
//       kind the format does not allow, a missing or invalid block map, an entry the block
//       map does not list or a listed one the archive lacks
//   ERROR_INSTALL_OUT_OF_DISK_SPACE (0x80073CF4)  not enough room for the unpacked entries
//   ERROR_INSTALL_NETWORK_FAILURE (0x80073CF5)  the download failed or was not answered 2xx
//   ERROR_INSTALL_FAILED (0x80073CF9)  the store could not be written for another reason
//   ERROR_PACKAGE_ALREADY_EXISTS (0x80073CFB)  that version is installed with other contents
//   ERROR_INSTALL_PACKAGE_DOWNGRADE (0x80073D06)  a higher version is installed
//   TRUST_E_NOSIGNATURE (0x800B0100)  no AppxSignature.p7s
//   CERT_E_UNTRUSTEDROOT (0x800B0109)  the publisher's certificate does not chain to a
//       trusted one (or has expired)
//   APPX_E_INVALID_MANIFEST (0x80080204)  no AppxManifest.xml, or not a valid one
//   APPX_E_BLOCK_HASH_INVALID (0x80080207)  an entry's size or digest is not the block map's
// The same package again (same version, same block map) is installed already: that is a
// success that changes nothing.

#include <cstdint>
#include <string_view>

namespace winrt::impl {

inline constexpr std::string_view kManifestEntry = "AppxManifest.xml";
inline constexpr std::string_view kBlockMapEntry = "AppxBlockMap.xml";
inline constexpr std::string_view kSignatureEntry = "AppxSignature.p7s";
inline constexpr std::string_view kReservedPrefix = "Appx";
// The store's record of an installed version's identity, next to its manifest.
inline constexpr std::string_view kIdentityRecord = "AppxIdentity";

inline constexpr std::uint64_t kMiB = std::uint64_t{1024} * 1024;

// What a package may hold at most. An archive beyond these is refused before anything of
// it is decompressed: the sizes come from its central directory, and an entry that then
// decompresses to more (or fewer) bytes than it declared is refused as well.
//
// The directory's sizes are not trusted: inflating an entry stops with a refusal as soon
// as it yields one byte more than the entry declared, so what a package expands to never
// exceeds the declared sizes that these limits bound (its total, and each entry's ratio to
// its compressed size). A zip bomb is refused at its header when it declares its size
// truly, and after at most its declared size when it lies.
//
// The entry count bounds the work of checking and unpacking a package, and the store's
// files per version: 10,000 entries is well beyond what an application ships, and an
// archive with more (100,000 tiny entries, say) is refused as soon as its directory is
// read, before any entry's name or data is looked at.
struct PackageLimits {
  std::uint64_t archiveBytes = 256 * kMiB;
  std::uint64_t entries = 10'000;
  // An entry's name, in bytes, and each of its parts: what every file system of the
  // store's kind can hold (a part of 255 bytes, a path well below 4096).
  std::uint64_t nameBytes = 1024;
  std::uint64_t namePartBytes = 255;
  std::uint64_t totalBytes = 512 * kMiB;
  std::uint64_t entryBytes = 256 * kMiB;
  // Uncompressed size over compressed size, per entry: more than this is a zip bomb.
  std::uint64_t compressionRatio = 1000;
  // The format's own entries are read whole into memory.
  std::uint64_t manifestBytes = 1 * kMiB;
  std::uint64_t blockMapBytes = 16 * kMiB;
  std::uint64_t signatureBytes = 1 * kMiB;
};

inline constexpr PackageLimits kPackageLimits{};

}  // namespace winrt::impl
