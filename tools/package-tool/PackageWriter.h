#pragma once
// The package writer: makes packages in the format the platform's package manager installs
// (platform/deployment/PackageFormat.h): a zip archive of the manifest, the payload, a
// block map with every entry's size and SHA-256, and a detached CMS signature over the
// block map by the publisher's certificate and key. make-package and the tests use it.
//
// It writes what it is given: it checks neither the manifest nor the entry names, so that
// tests can make packages the package manager must refuse, and PackageFlaws makes the
// other kinds of wrong packages (one by another publisher than its manifest names is one
// signed with that publisher's key). Failures throw std::runtime_error with a message
// that names what failed.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Corvanta::PackageTool {

struct PackageEntry {
  std::string name;   // the entry's path in the archive, as written
  std::string bytes;  // its content; for a symbolic link, the link's target
  // The Unix mode recorded for it: 0100644 a file, 0100755 an executable, 0120777 a link.
  std::uint32_t mode = 0100644;
};

// A publisher's certificate and private key, both PEM.
struct PublisherKey {
  std::string certificatePem;
  std::string privateKeyPem;
};

struct ManifestFields {
  std::string name;
  std::string publisher;  // "CN=..."
  std::string version;    // "1.2.3.0"
  std::string displayName;
};

// Ways to make a package wrong. The default makes a good one.
struct PackageFlaws {
  bool omitManifest = false;
  bool omitBlockMap = false;
  bool omitSignature = false;
  bool garbageSignature = false;              // AppxSignature.p7s holds bytes that are no CMS signature
  bool changeBlockMapAfterSigning = false;    // the signature no longer matches the block map
  bool signWithSha1 = false;                  // the signature's digest is SHA-1, not SHA-256
  std::string corruptDigestOf;                // the block map gives this entry a wrong digest
  std::string wrongSizeOf;                    // the block map gives this entry a wrong size
  std::vector<PackageEntry> unlistedEntries;  // in the archive, not in the block map
  std::vector<std::string> listedButMissing;  // in the block map, not in the archive
  // The archive's directory claims this uncompressed size for the entry (a lying zip).
  std::vector<std::pair<std::string, std::uint32_t>> declaredSizes;
  std::string blockMapText;  // when not empty, the block map as written, signed as usual
};

// An AppxManifest.xml with this identity and display name.
std::string MakeManifest(ManifestFields const& fields);

// The package, as the bytes of a zip archive. The manifest goes in as AppxManifest.xml.
std::string WritePackage(std::string const& manifest, std::vector<PackageEntry> const& payload,
                         PublisherKey const& publisher, PackageFlaws const& flaws = {});

// The block map for these entries (name, bytes), as WritePackage writes it.
std::string MakeBlockMap(std::vector<std::pair<std::string, std::string>> const& entries);

// One file of a block map as written, whatever the archive holds: its name, the size it
// declares and its SHA-256 digest in hex.
struct BlockMapLine {
  std::string name;
  std::uint64_t size = 0;
  std::string digest;
};
std::string BlockMapText(std::vector<BlockMapLine> const& lines);
std::string Sha256Hex(std::string_view bytes);

// The detached CMS signature (DER, SHA-256) over these exact block map bytes, as
// WritePackage signs them.
std::string SignBlockMap(std::string const& blockMap, PublisherKey const& publisher);

}  // namespace Corvanta::PackageTool
