// The package reader, from the bytes of a package file: the zip archive's checks, every
// entry read whole, the manifest, the block map and the signature each read on their own,
// and the whole verification. Publishers are trusted from the folder that
// CORVANTA_FUZZ_TRUSTED_PUBLISHERS names (the seeds' publisher); without it nobody is.
// Whatever the bytes, a refusal is an hresult_error with one of the codes the package
// format names; an archive that opened names no entry that could leave the package's
// folder, and each entry reads as exactly the size it declared or not at all.

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzTarget.h"
#include "FuzzText.h"
#include "PackageSeeds.h"
#include "platform/deployment/BlockMap.h"
#include "platform/deployment/PackageArchive.h"
#include "platform/deployment/PackageManifest.h"
#include "platform/deployment/PackageSignature.h"
#include "platform/deployment/PackageVerification.h"
#include "platform/foundation/Hresult.h"
#include "platform/foundation/HresultError.h"

namespace {

using corvanta_fuzz::FuzzCheck;
using winrt::impl::PackageArchive;

// Far below the package manager's, so that no input makes a run slow; the zip bomb check
// (the compression ratio) stays as it is.
constexpr winrt::impl::PackageLimits kLimits{
    .archiveBytes = 1024 * 1024,
    .entries = 10'000,
    .totalBytes = 8 * 1024 * 1024,
    .entryBytes = 4 * 1024 * 1024,
    .compressionRatio = 1000,
    .manifestBytes = 64 * 1024,
    .blockMapBytes = 256 * 1024,
    .signatureBytes = 64 * 1024,
};

bool IsPackageCode(winrt::hresult code) {
  return code == ERROR_INSTALL_OPEN_PACKAGE_FAILED || code == ERROR_INSTALL_INVALID_PACKAGE ||
         code == TRUST_E_NOSIGNATURE || code == CERT_E_UNTRUSTEDROOT || code == APPX_E_INVALID_MANIFEST ||
         code == APPX_E_BLOCK_HASH_INVALID;
}

std::filesystem::path TrustedPublishers() {
  char const* const folder = std::getenv(corvanta_fuzz::kTrustedPublishersVariable);
  return folder && *folder ? std::filesystem::path(folder) : std::filesystem::path("/nonexistent/corvanta-fuzz");
}

// What the format allows an entry's name to be, checked apart from the reader.
void CheckEntryName(std::string_view name) {
  FuzzCheck(!name.empty() && name.front() != '/' && name.back() != '/',
            "an opened archive has an empty, absolute or folder name");
  FuzzCheck(name.find('\\') == std::string_view::npos, "an opened archive has a name with a backslash");
  std::size_t start = 0;
  while (true) {
    std::size_t const slash = name.find('/', start);
    std::string_view const part =
        name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    FuzzCheck(!part.empty() && part != "." && part != "..", "an opened archive has a name that leaves its folder");
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  std::vector<char32_t> codePoints;
  FuzzCheck(corvanta_fuzz::ReadUtf8(name, &codePoints), "an opened archive has a name that is not UTF-8");
  for (char32_t cp : codePoints) {
    FuzzCheck(cp >= 0x20 && !(cp >= 0x7F && cp <= 0x9F), "an opened archive has a name with a control character");
  }
  // A root name is the first part of a path, a folder's as much as a file's.
  if (name.substr(0, name.find('/')).starts_with(winrt::impl::kReservedPrefix)) {
    FuzzCheck(name == winrt::impl::kManifestEntry || name == winrt::impl::kBlockMapEntry ||
                  name == winrt::impl::kSignatureEntry,
              "an opened archive has a root name that the package format reserves");
  }
}

template <class F>
void Refusable(F const& step, char const* what) {
  try {
    step();
  } catch (winrt::hresult_error const& error) {
    FuzzCheck(IsPackageCode(error.code()), what);
  }
}

}  // namespace

CORVANTA_FUZZ_TARGET(PackageArchive) {
  std::string_view const bytes = AsText(data, size);
  std::optional<PackageArchive> archive;
  try {
    archive.emplace(bytes, kLimits);
  } catch (winrt::hresult_error const& error) {
    FuzzCheck(error.code() == ERROR_INSTALL_OPEN_PACKAGE_FAILED || error.code() == ERROR_INSTALL_INVALID_PACKAGE,
              "opening an archive failed with a code other than the archive's two");
    return 0;
  }

  std::uint64_t total = 0;
  for (auto const& entry : archive->Entries()) {
    CheckEntryName(entry.name);
    FuzzCheck(archive->Find(entry.name) == &entry, "Find does not give an entry of the archive");
    total += entry.size;
    try {
      std::string const content = archive->ReadAll(entry, kLimits.entryBytes);
      FuzzCheck(content.size() == entry.size, "an entry read as another size than it declared");
    } catch (winrt::hresult_error const& error) {
      FuzzCheck(error.code() == ERROR_INSTALL_OPEN_PACKAGE_FAILED || error.code() == ERROR_INSTALL_INVALID_PACKAGE,
                "reading an entry failed with a code other than the archive's two");
    }
  }
  FuzzCheck(total == archive->TotalBytes() && total <= kLimits.totalBytes,
            "the archive's total size is not its entries'");

  std::optional<winrt::impl::PackageManifest> manifest;
  std::string blockMap;
  Refusable(
      [&] {
        if (auto const* entry = archive->Find(std::string(winrt::impl::kManifestEntry))) {
          manifest = winrt::impl::PackageManifest::Parse(archive->ReadAll(*entry, kLimits.manifestBytes));
          FuzzCheck(winrt::impl::IsValidPackageName(manifest->name), "a manifest was read with a name it may not have");
        }
      },
      "reading the manifest failed with a code the format does not name");
  Refusable(
      [&] {
        if (auto const* entry = archive->Find(std::string(winrt::impl::kBlockMapEntry))) {
          blockMap = archive->ReadAll(*entry, kLimits.blockMapBytes);
          (void)winrt::impl::BlockMap::Parse(blockMap);
        }
      },
      "reading the block map failed with a code the format does not name");
  Refusable(
      [&] {
        if (auto const* entry = archive->Find(std::string(winrt::impl::kSignatureEntry))) {
          std::string const signature = archive->ReadAll(*entry, kLimits.signatureBytes);
          winrt::impl::PackageSignature::Verify(
              signature, blockMap, manifest ? manifest->publisher : winrt::hstring("CN=Nobody"), TrustedPublishers());
        }
      },
      "checking the signature failed with a code the format does not name");

  std::optional<winrt::impl::PackageManifest> verifiedManifest;
  Refusable(
      [&] {
        auto const verified =
            winrt::impl::VerifyPackage(*archive, kLimits, TrustedPublishers(), verifiedManifest, [] {});
        FuzzCheck(verified.blockMapDigest.size() == 64, "a verified package has no block map digest");
        FuzzCheck(archive->Find(std::string(winrt::impl::kSignatureEntry)) != nullptr,
                  "a package verified without a signature");
      },
      "verifying the package failed with a code the format does not name");
  return 0;
}
