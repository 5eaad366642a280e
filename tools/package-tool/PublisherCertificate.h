#pragma once
// Publisher certificates for signing packages: EC P-256 keys, SHA-256 signatures, made
// in-process with OpenSSL. Self-signed ones serve the demo and the tests (a self-signed
// publisher certificate in the trusted-publisher folder is its own anchor); one issued by
// an authority tests chains. Failures throw std::runtime_error.

#include <string>
#include <utility>
#include <vector>

#include "PackageWriter.h"

namespace Corvanta::PackageTool {

struct PublisherOptions {
  // The subject's attributes in the order a manifest writes them, most specific first:
  // {{"CN", "Corvanta Sample Publisher"}, {"O", "Corvanta"}}.
  std::vector<std::pair<std::string, std::string>> subject;
  long notBeforeSeconds = -3600;  // from now
  long notAfterSeconds = 365L * 24 * 3600;
  bool authority = false;                // a certificate authority rather than a signer
  PublisherKey const* issuer = nullptr;  // null: self-signed
};

PublisherKey MakePublisherCertificate(PublisherOptions const& options);

// A self-signed publisher certificate for "CN=<commonName>".
PublisherKey MakeSelfSignedPublisher(std::string const& commonName);

}  // namespace Corvanta::PackageTool
