#pragma once
// VerifyPackage: the whole check of a package before anything of it is unpacked (see
// PackageFormat.h), in this order: its signature is there, its manifest is there and
// valid, its signature verifies and is by a trusted publisher that the manifest names, its
// block map is valid and lists exactly the archive's other entries, and every entry has
// the size and digest the block map gives it. The archive itself has been opened, which
// checked its entries' names and sizes.
//
// Refusals are hresult_errors whose messages follow "the package could not be installed: ":
// TRUST_E_NOSIGNATURE, APPX_E_INVALID_MANIFEST, ERROR_INSTALL_OPEN_PACKAGE_FAILED and
// CERT_E_UNTRUSTEDROOT (PackageSignature.h), ERROR_INSTALL_INVALID_PACKAGE for a block map
// that is not valid or does not list what the archive holds, APPX_E_BLOCK_HASH_INVALID for
// an entry whose size or digest differs.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "PackageArchive.h"
#include "PackageManifest.h"

namespace winrt::impl {

struct VerifiedPackage {
  PackageManifest manifest;
  std::string blockMapDigest;  // SHA-256 of AppxBlockMap.xml: the same package has the same one
};

// `manifest` receives the manifest as soon as it has been read, so that a later refusal
// can name the package. `checkpoint` is called between pieces of work; what it throws
// leaves VerifyPackage.
VerifiedPackage VerifyPackage(PackageArchive& archive, PackageLimits const& limits,
                              std::filesystem::path const& trustedPublishers, std::optional<PackageManifest>& manifest,
                              std::function<void()> const& checkpoint);

}  // namespace winrt::impl
