/*
 * Makes a fresh key on every call and has it certified, giving both back as PEM. When an issuer is
 * given, its PEM pair is parsed first and passed along with the new key; the common-name shortcut
 * takes the same path with a single CN attribute and no issuer.
 */
#include "PublisherCertificate.h"

#include "OpenSslHelpers.h"

namespace Corvanta::PackageTool {

namespace {

constexpr OpenSslHelpers kOpenSsl("making the publisher certificate");

}  // namespace

PublisherKey MakePublisherCertificate(PublisherOptions const& options) {
  if (options.subject.empty()) kOpenSsl.Fail("the subject is empty");
  OpenSslKey const key = kOpenSsl.MakeKey();
  OpenSslCertificate issuerCertificate;
  OpenSslKey issuerKey;
  // Without an issuer both handles stay as constructed, and MakeCertificate still receives what
  // they hold.
  if (options.issuer) {
    issuerCertificate = kOpenSsl.ReadCertificate(options.issuer->certificatePem, "the issuer's certificate is not PEM");
    issuerKey = kOpenSsl.ReadPrivateKey(options.issuer->privateKeyPem, "the issuer's key is not PEM");
  }
  CertificateFields fields;
  fields.subject = options.subject;
  fields.notBeforeSeconds = options.notBeforeSeconds;
  fields.notAfterSeconds = options.notAfterSeconds;
  fields.authority = options.authority;
  fields.extendedKeyUsage = "codeSigning";
  OpenSslCertificate const certificate =
      kOpenSsl.MakeCertificate(fields, key.get(), issuerCertificate.get(), issuerKey.get());
  return {kOpenSsl.ToPem(certificate.get(), nullptr), kOpenSsl.ToPem(nullptr, key.get())};
}

PublisherKey MakeSelfSignedPublisher(std::string const& commonName) {
  PublisherOptions options;
  options.subject = {{"CN", commonName}};
  return MakePublisherCertificate(options);
}

}  // namespace Corvanta::PackageTool
