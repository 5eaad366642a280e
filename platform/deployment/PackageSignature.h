#pragma once
// PackageSignature: the check of a package's AppxSignature.p7s (see PackageFormat.h). It
// passes when the signature is a detached CMS signature with one SHA-256 signer over the
// exact bytes of the block map, by a certificate whose subject is the manifest's Publisher
// (the whole subject, attribute by attribute, in any order) and that chains to a
// certificate in the trusted-publisher folder (PEM files: *.pem, *.crt, *.cer). Anything in
// that folder is an anchor, so a self-signed publisher certificate placed there trusts
// itself. Refusals, as messages that follow "the package could not be installed: ":
// ERROR_INSTALL_OPEN_PACKAGE_FAILED for a signature that is none, does not verify, or is by
// another publisher; CERT_E_UNTRUSTEDROOT for a publisher nobody here trusts.

#include <filesystem>
#include <string_view>

#include "../foundation/Hresult.h"

namespace winrt::impl {

struct PackageSignature {
  static void Verify(std::string_view signature, std::string_view blockMap, hstring const& publisher,
                     std::filesystem::path const& trustedFolder);
};

}  // namespace winrt::impl
