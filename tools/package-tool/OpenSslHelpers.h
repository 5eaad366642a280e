#pragma once
// OpenSSL as the package tools and the tests' certificates use it: owning handles, failures
// that carry OpenSSL's reason, EC P-256 keys, X.509 certificates signed with SHA-256, and
// PEM in and out. Each user names its task, which starts the message of every failure:
// std::runtime_error("making the package failed: signing the block map (<OpenSSL's reason>)").

#include <openssl/types.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Corvanta::PackageTool {

struct OpenSslFree {
  void operator()(EVP_PKEY* key) const noexcept;
  void operator()(X509* certificate) const noexcept;
  void operator()(BIO* bio) const noexcept;
};
using OpenSslKey = std::unique_ptr<EVP_PKEY, OpenSslFree>;
using OpenSslCertificate = std::unique_ptr<X509, OpenSslFree>;
using OpenSslBio = std::unique_ptr<BIO, OpenSslFree>;

// What a certificate says besides its key and its issuer.
struct CertificateFields {
  // The subject's attributes, most specific first: {{"CN", "localhost"}, {"O", "Corvanta"}}.
  std::vector<std::pair<std::string, std::string>> subject;
  long notBeforeSeconds = 0;  // from now
  long notAfterSeconds = 0;   // from now
  // A certificate authority (keyCertSign, cRLSign) rather than an end entity
  // (digitalSignature).
  bool authority = false;
  // For an end entity, each when not empty: its extended key usage ("codeSigning",
  // "serverAuth") and its alternative names ("DNS:localhost,IP:127.0.0.1").
  std::string extendedKeyUsage;
  std::string alternativeNames;
};

class OpenSslHelpers {
 public:
  // `task` says what failed in a failure's message: "making the package".
  explicit constexpr OpenSslHelpers(std::string_view task) : m_task(task) {}

  // Throws std::runtime_error with `what` and OpenSSL's first queued error, and empties
  // OpenSSL's error queue.
  [[noreturn]] void Fail(std::string const& what) const;
  // Fails with `what` unless `result` is OpenSSL's success (greater than 0).
  void Check(int result, std::string const& what) const;

  // An EC P-256 key.
  OpenSslKey MakeKey() const;
  // A version 3 certificate for `key` with a random serial number, signed with SHA-256 by
  // `issuerKey`, or self-signed when `issuer` is null. Its extensions: the subject key
  // identifier; basic constraints and key usage, both critical; for an end entity its
  // extended key usage and alternative names; the authority key identifier when issued by
  // another certificate. REQUIRES: `issuer` and `issuerKey` both null or both set.
  OpenSslCertificate MakeCertificate(CertificateFields const& fields, EVP_PKEY* key, X509* issuer,
                                     EVP_PKEY* issuerKey) const;

  // Fail with `whatIfNot` when `pem` holds no certificate, or no private key.
  OpenSslCertificate ReadCertificate(std::string const& pem, std::string const& whatIfNot) const;
  OpenSslKey ReadPrivateKey(std::string const& pem, std::string const& whatIfNot) const;

  // The certificate, then the private key, as PEM; either may be null.
  std::string ToPem(X509* certificate, EVP_PKEY* key) const;
  void WritePemFile(std::string const& path, X509* certificate, EVP_PKEY* key) const;

  // What a memory BIO holds.
  static std::string MemoryContents(BIO* bio);

 private:
  void WritePem(BIO* out, X509* certificate, EVP_PKEY* key) const;
  void AddExtension(X509* certificate, X509* issuer, int nid, char const* value) const;

  std::string_view m_task;
};

}  // namespace Corvanta::PackageTool
