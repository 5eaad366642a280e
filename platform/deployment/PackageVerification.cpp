/*
 * Ties every entry of an archive to its signature: the signature is checked against the raw block
 * map bytes, and the block map gives a size and digest for each other entry. VerifyPackage finds
 * the three metadata entries, reads each under its own limit, checks the signature and only then
 * parses the block map. Two passes follow, one over the block map's files and one over the
 * archive's entries, so that neither can hold a name the other lacks.
 */
#include "PackageVerification.h"

#include "../foundation/HresultError.h"
#include "../web/HttpFailure.h"
#include "BlockMap.h"
#include "PackageSignature.h"
#include "Sha256.h"

namespace winrt::impl {

namespace {

std::string const kManifestName(kManifestEntry);
std::string const kBlockMapName(kBlockMapEntry);
std::string const kSignatureName(kSignatureEntry);

}  // namespace

VerifiedPackage VerifyPackage(PackageArchive& archive, PackageLimits const& limits,
                              std::filesystem::path const& trustedPublishers, std::optional<PackageManifest>& manifest,
                              std::function<void()> const& checkpoint) {
  auto const* const signatureEntry = archive.Find(kSignatureName);
  if (!signatureEntry) throw hresult_error(TRUST_E_NOSIGNATURE, "it is not signed: it has no " + kSignatureName);
  auto const* const manifestEntry = archive.Find(kManifestName);
  if (!manifestEntry) throw hresult_error(APPX_E_INVALID_MANIFEST, "it has no " + kManifestName);
  auto const* const blockMapEntry = archive.Find(kBlockMapName);
  if (!blockMapEntry) throw hresult_error(ERROR_INSTALL_INVALID_PACKAGE, "it has no " + kBlockMapName);

  // Parsed before the signature check because that check needs the publisher named here. These
  // bytes are not yet vouched for at this point: the manifest is an ordinary entry to the last
  // loop, which compares it with the block map.
  manifest = PackageManifest::Parse(archive.ReadAll(*manifestEntry, limits.manifestBytes));
  std::string const blockMapBytes = archive.ReadAll(*blockMapEntry, limits.blockMapBytes);
  std::string const signature = archive.ReadAll(*signatureEntry, limits.signatureBytes);
  checkpoint();
  PackageSignature::Verify(signature, blockMapBytes, manifest->publisher, trustedPublishers);

  auto const blockMap = BlockMap::Parse(blockMapBytes);
  for (auto const& file : blockMap.Files()) {
    // The last loop skips these two names, so a size or digest listed for them would never be
    // compared.
    if (file.name == kBlockMapName || file.name == kSignatureName) {
      throw hresult_error(ERROR_INSTALL_INVALID_PACKAGE,
                          "its " + kBlockMapName + " lists \"" + file.name + "\", which it cannot cover");
    }
    if (!archive.Find(file.name)) {
      throw hresult_error(ERROR_INSTALL_INVALID_PACKAGE,
                          "its " + kBlockMapName + " lists \"" + file.name + "\", which the package does not hold");
    }
  }
  for (auto const& entry : archive.Entries()) {
    if (entry.name == kBlockMapName || entry.name == kSignatureName) continue;
    auto const* const file = blockMap.Find(entry.name);
    if (!file) {
      throw hresult_error(ERROR_INSTALL_INVALID_PACKAGE,
                          "its entry \"" + entry.name + "\" is not listed in its " + kBlockMapName);
    }
    // Sizes are compared first, so a mismatch is refused without reading the contents.
    if (file->size != entry.size) {
      throw hresult_error(APPX_E_BLOCK_HASH_INVALID, "its entry \"" + entry.name + "\" is " + FormatSize(entry.size) +
                                                         ", but its " + kBlockMapName + " says " +
                                                         FormatSize(file->size));
    }
    Sha256 digest;
    archive.Read(entry, [&](std::string_view piece) {
      // Called for each piece, so that what it throws can stop the work in the middle of a large
      // entry.
      checkpoint();
      digest.Update(piece);
    });
    if (digest.HexDigest() != file->digest) {
      throw hresult_error(APPX_E_BLOCK_HASH_INVALID,
                          "its entry \"" + entry.name + "\" does not match its digest in " + kBlockMapName);
    }
  }
  return {*manifest, Sha256::Of(blockMapBytes)};
}

}  // namespace winrt::impl
