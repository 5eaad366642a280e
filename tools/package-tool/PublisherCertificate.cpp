#include "PublisherCertificate.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdint>
#include <memory>
#include <stdexcept>

namespace Corvanta::PackageTool {

namespace {

struct KeyFree {
  void operator()(EVP_PKEY* key) const noexcept { EVP_PKEY_free(key); }
};
struct CertificateFree {
  void operator()(X509* certificate) const noexcept { X509_free(certificate); }
};
struct BioFree {
  void operator()(BIO* bio) const noexcept { BIO_free_all(bio); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Certificate = std::unique_ptr<X509, CertificateFree>;
using Bio = std::unique_ptr<BIO, BioFree>;

[[noreturn]] void Fail(std::string const& what) {
  std::string message = "making the publisher certificate failed: " + what;
  if (unsigned long const error = ERR_get_error()) {
    char text[256];
    ERR_error_string_n(error, text, sizeof text);
    message += " (" + std::string(text) + ")";
  }
  ERR_clear_error();
  throw std::runtime_error(message);
}

void Check(int result, char const* what) {
  if (result <= 0) Fail(what);
}

void AddExtension(X509* certificate, X509* issuer, int nid, char const* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* const extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  if (!extension) Fail(std::string("the extension ") + value);
  int const added = X509_add_ext(certificate, extension, -1);
  X509_EXTENSION_free(extension);
  Check(added, "adding an extension");
}

std::string ToPem(X509* certificate, EVP_PKEY* key) {
  Bio const out(BIO_new(BIO_s_mem()));
  if (!out) Fail("BIO_new");
  if (certificate) Check(PEM_write_bio_X509(out.get(), certificate), "writing the certificate");
  if (key) Check(PEM_write_bio_PrivateKey(out.get(), key, nullptr, nullptr, 0, nullptr, nullptr), "writing the key");
  char* data = nullptr;
  long const length = BIO_get_mem_data(out.get(), &data);
  return std::string(data, static_cast<std::size_t>(length));
}

Certificate ReadCertificate(std::string const& pem) {
  Bio const in(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  Certificate certificate(in ? PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr) : nullptr);
  if (!certificate) Fail("the issuer's certificate is not PEM");
  return certificate;
}

Key ReadKey(std::string const& pem) {
  Bio const in(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  Key key(in ? PEM_read_bio_PrivateKey(in.get(), nullptr, nullptr, nullptr) : nullptr);
  if (!key) Fail("the issuer's key is not PEM");
  return key;
}

}  // namespace

PublisherKey MakePublisherCertificate(PublisherOptions const& options) {
  if (options.subject.empty()) Fail("the subject is empty");
  Key const key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  if (!key) Fail("EC P-256 key generation");
  Certificate const certificate(X509_new());
  if (!certificate) Fail("X509_new");
  X509* const x = certificate.get();
  Check(X509_set_version(x, 2), "version");
  std::uint64_t serial = 0;
  Check(RAND_bytes(reinterpret_cast<unsigned char*>(&serial), sizeof serial), "serial number");
  Check(ASN1_INTEGER_set_uint64(X509_get_serialNumber(x), serial >> 1), "serial number");
  if (!X509_gmtime_adj(X509_getm_notBefore(x), options.notBeforeSeconds)) Fail("notBefore");
  if (!X509_gmtime_adj(X509_getm_notAfter(x), options.notAfterSeconds)) Fail("notAfter");
  // A certificate stores the most specific attribute last.
  X509_NAME* const subject = X509_get_subject_name(x);
  for (auto it = options.subject.rbegin(); it != options.subject.rend(); ++it) {
    Check(X509_NAME_add_entry_by_txt(subject, it->first.c_str(), MBSTRING_UTF8,
                                     reinterpret_cast<unsigned char const*>(it->second.c_str()), -1, -1, 0),
          "subject");
  }

  Certificate issuerCertificate;
  Key issuerKey;
  if (options.issuer) {
    issuerCertificate = ReadCertificate(options.issuer->certificatePem);
    issuerKey = ReadKey(options.issuer->privateKeyPem);
  }
  X509* const signer = issuerCertificate ? issuerCertificate.get() : x;
  Check(X509_set_issuer_name(x, X509_get_subject_name(signer)), "issuer");
  Check(X509_set_pubkey(x, key.get()), "public key");
  AddExtension(x, signer, NID_subject_key_identifier, "hash");
  if (options.authority) {
    AddExtension(x, signer, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(x, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    AddExtension(x, signer, NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(x, signer, NID_key_usage, "critical,digitalSignature");
    AddExtension(x, signer, NID_ext_key_usage, "codeSigning");
  }
  if (issuerCertificate) AddExtension(x, signer, NID_authority_key_identifier, "keyid:always");
  if (X509_sign(x, issuerKey ? issuerKey.get() : key.get(), EVP_sha256()) <= 0) Fail("signing");
  return {ToPem(x, nullptr), ToPem(nullptr, key.get())};
}

PublisherKey MakeSelfSignedPublisher(std::string const& commonName) {
  PublisherOptions options;
  options.subject = {{"CN", commonName}};
  return MakePublisherCertificate(options);
}

}  // namespace Corvanta::PackageTool
