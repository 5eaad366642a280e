/*
 * Wraps OpenSSL calls so that each result is either an owning handle or an exception naming the
 * task. Check and the null tests lead to Fail, which takes the reason from OpenSSL's error queue
 * and leaves the queue empty for the next operation. MakeCertificate fills a certificate field by
 * field, with AddExtension for its extensions, and signs it last. The PEM writers share WritePem
 * and differ only in the BIO they give it.
 */
#include "OpenSslHelpers.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdint>
#include <stdexcept>

namespace Corvanta::PackageTool {

void OpenSslFree::operator()(EVP_PKEY* key) const noexcept { EVP_PKEY_free(key); }
void OpenSslFree::operator()(X509* certificate) const noexcept { X509_free(certificate); }
void OpenSslFree::operator()(BIO* bio) const noexcept { BIO_free_all(bio); }

void OpenSslHelpers::Fail(std::string const& what) const {
  std::string message = std::string(m_task) + " failed: " + what;
  // Takes the oldest queued error, usually the one nearest the cause. With an empty queue the
  // message ends after `what`.
  if (unsigned long const error = ERR_get_error()) {
    char text[256];
    ERR_error_string_n(error, text, sizeof text);
    message += " (" + std::string(text) + ")";
  }
  // Drops the remaining errors, which a later failure would otherwise report as its own reason.
  ERR_clear_error();
  throw std::runtime_error(message);
}

void OpenSslHelpers::Check(int result, std::string const& what) const {
  // Some OpenSSL functions report errors as 0 and others as a negative number, so both count as
  // failure.
  if (result <= 0) Fail(what);
}

OpenSslKey OpenSslHelpers::MakeKey() const {
  OpenSslKey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  if (!key) Fail("EC P-256 key generation");
  return key;
}

OpenSslCertificate OpenSslHelpers::MakeCertificate(CertificateFields const& fields, EVP_PKEY* key, X509* issuer,
                                                   EVP_PKEY* issuerKey) const {
  OpenSslCertificate certificate(X509_new());
  if (!certificate) Fail("X509_new");
  X509* const x = certificate.get();
  // The encoded version counts from zero: 2 means version 3, which extensions require.
  Check(X509_set_version(x, 2), "version");
  std::uint64_t serial = 0;
  Check(RAND_bytes(reinterpret_cast<unsigned char*>(&serial), sizeof serial), "serial number");
  // The shift clears the top bit, leaving a 63-bit number that fits in eight bytes as a positive
  // INTEGER: all ones becomes 0x7FFFFFFFFFFFFFFF.
  Check(ASN1_INTEGER_set_uint64(X509_get_serialNumber(x), serial >> 1), "serial number");
  if (!X509_gmtime_adj(X509_getm_notBefore(x), fields.notBeforeSeconds)) Fail("notBefore");
  if (!X509_gmtime_adj(X509_getm_notAfter(x), fields.notAfterSeconds)) Fail("notAfter");
  // A certificate stores the most specific attribute last.
  X509_NAME* const subject = X509_get_subject_name(x);
  // Walks the list backwards: {{"CN", "localhost"}, {"O", "Example"}} adds O first, then CN. The
  // arguments -1, -1, 0 take the length up to the NUL, append at the end and start a new name
  // component.
  for (auto it = fields.subject.rbegin(); it != fields.subject.rend(); ++it) {
    Check(X509_NAME_add_entry_by_txt(subject, it->first.c_str(), MBSTRING_UTF8,
                                     reinterpret_cast<unsigned char const*>(it->second.c_str()), -1, -1, 0),
          "subject");
  }
  // A self-signed certificate is its own signer, so the subject must be complete before it is
  // copied as the issuer's name.
  X509* const signer = issuer ? issuer : x;
  Check(X509_set_issuer_name(x, X509_get_subject_name(signer)), "issuer");
  Check(X509_set_pubkey(x, key), "public key");

  // "hash" is computed from the certificate's public key, so the key has to be set before this.
  AddExtension(x, signer, NID_subject_key_identifier, "hash");
  if (fields.authority) {
    AddExtension(x, signer, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(x, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    AddExtension(x, signer, NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(x, signer, NID_key_usage, "critical,digitalSignature");
    if (!fields.extendedKeyUsage.empty()) AddExtension(x, signer, NID_ext_key_usage, fields.extendedKeyUsage.c_str());
    if (!fields.alternativeNames.empty()) {
      AddExtension(x, signer, NID_subject_alt_name, fields.alternativeNames.c_str());
    }
  }
  // Copies the issuer's subject key identifier; "always" makes this fail if the issuer has none.
  if (issuer) AddExtension(x, signer, NID_authority_key_identifier, "keyid:always");
  // The signature covers all the fields above, so nothing may be changed after it.
  if (X509_sign(x, issuerKey ? issuerKey : key, EVP_sha256()) <= 0) Fail("signing");
  return certificate;
}

OpenSslCertificate OpenSslHelpers::ReadCertificate(std::string const& pem, std::string const& whatIfNot) const {
  // The BIO reads the string's own memory without copying it, so `pem` must outlive `in`. A failed
  // allocation ends in the same Fail as unreadable text.
  OpenSslBio const in(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  OpenSslCertificate certificate(in ? PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr) : nullptr);
  if (!certificate) Fail(whatIfNot);
  return certificate;
}

OpenSslKey OpenSslHelpers::ReadPrivateKey(std::string const& pem, std::string const& whatIfNot) const {
  OpenSslBio const in(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  OpenSslKey key(in ? PEM_read_bio_PrivateKey(in.get(), nullptr, nullptr, nullptr) : nullptr);
  if (!key) Fail(whatIfNot);
  return key;
}

std::string OpenSslHelpers::ToPem(X509* certificate, EVP_PKEY* key) const {
  OpenSslBio const out(BIO_new(BIO_s_mem()));
  if (!out) Fail("BIO_new");
  WritePem(out.get(), certificate, key);
  return MemoryContents(out.get());
}

void OpenSslHelpers::WritePemFile(std::string const& path, X509* certificate, EVP_PKEY* key) const {
  OpenSslBio const file(BIO_new_file(path.c_str(), "w"));
  if (!file) Fail("opening " + path);
  WritePem(file.get(), certificate, key);
}

std::string OpenSslHelpers::MemoryContents(BIO* bio) {
  char* data = nullptr;
  long const length = BIO_get_mem_data(bio, &data);
  // Copies by length, so binary contents with zero bytes survive and the result does not depend on
  // the BIO's lifetime.
  return std::string(data, static_cast<std::size_t>(length));
}

void OpenSslHelpers::WritePem(BIO* out, X509* certificate, EVP_PKEY* key) const {
  if (certificate) Check(PEM_write_bio_X509(out, certificate), "writing the certificate");
  // No cipher is given, so the private key is written unencrypted.
  if (key) Check(PEM_write_bio_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr), "writing the key");
}

void OpenSslHelpers::AddExtension(X509* certificate, X509* issuer, int nid, char const* value) const {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  // The context is where "hash" finds the certificate's key and "keyid" finds the issuer's
  // identifier.
  X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* const extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  if (!extension) Fail(std::string("the extension ") + value);
  int const added = X509_add_ext(certificate, extension, -1);
  // X509_add_ext stores a copy, so this one is freed in either case, before Check can throw.
  X509_EXTENSION_free(extension);
  Check(added, "adding an extension");
}

}  // namespace Corvanta::PackageTool
