// The package manifest and the publisher it names, from the text of an AppxManifest.xml.
// Whatever the text, it is refused with APPX_E_INVALID_MANIFEST or read as an identity the
// format allows: a name that may name a folder in the store, a publisher without control
// characters, and a version that reads back as it was written.

#include <string>
#include <string_view>

#include "FuzzTarget.h"
#include "platform/deployment/PackageManifest.h"
#include "platform/foundation/Hresult.h"
#include "platform/foundation/HresultError.h"

CORVANTA_FUZZ_TARGET(PackageManifest) {
  std::string_view const xml = AsText(data, size);
  try {
    auto const manifest = winrt::impl::PackageManifest::Parse(xml);
    FuzzCheck(winrt::impl::IsValidPackageName(manifest.name), "a manifest was read with a name it may not have");
    FuzzCheck(!manifest.publisher.empty(), "a manifest was read without a publisher");
    for (char c : manifest.publisher) {
      FuzzCheck(static_cast<unsigned char>(c) >= 0x20, "a manifest was read with a control character in its publisher");
    }
    winrt::hstring const version = winrt::impl::FormatPackageVersion(manifest.version);
    FuzzCheck(winrt::impl::ComparePackageVersions(manifest.version, manifest.version) == 0,
              "a version differs from itself");
    winrt::Windows::ApplicationModel::PackageVersion reread{};
    FuzzCheck(winrt::impl::PackageIdentity::ParseVersion(version, reread) &&
                  winrt::impl::ComparePackageVersions(reread, manifest.version) == 0,
              "a manifest's version does not read back as it was written");
  } catch (winrt::hresult_error const& error) {
    FuzzCheck(error.code() == APPX_E_INVALID_MANIFEST,
              "a manifest was refused with another code than APPX_E_INVALID_MANIFEST");
  }
  return 0;
}
