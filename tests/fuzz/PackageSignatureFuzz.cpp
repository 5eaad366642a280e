// The package signature check, from the bytes of an AppxSignature.p7s over a fixed block
// map, for the seeds' publisher, trusted from the folder that
// CORVANTA_FUZZ_TRUSTED_PUBLISHERS names (without it nobody is trusted). Whatever the
// bytes, the check passes or refuses with ERROR_INSTALL_OPEN_PACKAGE_FAILED or
// CERT_E_UNTRUSTEDROOT, and leaves nothing in OpenSSL's error queue for the next caller.

#include <openssl/err.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "FuzzTarget.h"
#include "PackageSeeds.h"
#include "platform/deployment/PackageSignature.h"
#include "platform/foundation/Hresult.h"
#include "platform/foundation/HresultError.h"

CORVANTA_FUZZ_TARGET(PackageSignature) {
  char const* const folder = std::getenv(kTrustedPublishersVariable);
  std::filesystem::path const trusted =
      folder && *folder ? std::filesystem::path(folder) : std::filesystem::path("/nonexistent/corvanta-fuzz");
  try {
    winrt::impl::PackageSignature::Verify(AsText(data, size), kSignedBlockMap, winrt::hstring("CN=") + kSeedPublisher,
                                          trusted);
  } catch (winrt::hresult_error const& error) {
    FuzzCheck(error.code() == ERROR_INSTALL_OPEN_PACKAGE_FAILED || error.code() == CERT_E_UNTRUSTEDROOT,
              "a signature was refused with a code the package format does not give it");
  }
  FuzzCheck(ERR_peek_error() == 0, "the signature check left errors in OpenSSL's queue");
  return 0;
}
