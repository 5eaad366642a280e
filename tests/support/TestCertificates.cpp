#include "support/TestCertificates.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <vector>

namespace corvanta_test {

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

[[noreturn]] void Fail(std::string const& what) {
  std::string message = "making the test certificates failed: " + what;
  if (unsigned long const error = ERR_get_error()) {
    char text[256];
    ERR_error_string_n(error, text, sizeof text);
    message += " (" + std::string(text) + ")";
  }
  throw std::runtime_error(message);
}

void Check(int result, char const* what) {
  if (result <= 0) Fail(what);
}

Key MakeKey() {
  Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  if (!key) Fail("EC P-256 key generation");
  return key;
}

void AddExtension(X509* certificate, X509* issuer, int nid, char const* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  if (!extension) Fail(std::string("extension ") + value);
  int const added = X509_add_ext(certificate, extension, -1);
  X509_EXTENSION_free(extension);
  Check(added, "adding an extension");
}

struct Validity {
  long notBeforeSeconds;  // from now
  long notAfterSeconds;
};
constexpr Validity kCurrent{-3600, 7L * 24 * 3600};
constexpr Validity kExpired{-2L * 24 * 3600, -24L * 3600};

// REQUIRES: issuer and issuerKey both null (self-signed) or both set.
Certificate MakeCertificate(char const* commonName, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey, bool authority,
                            Validity validity, char const* altNames = "DNS:localhost,IP:127.0.0.1") {
  Certificate certificate(X509_new());
  if (!certificate) Fail("X509_new");
  X509* const x = certificate.get();
  Check(X509_set_version(x, 2), "version");
  std::uint64_t serial = 0;
  Check(RAND_bytes(reinterpret_cast<unsigned char*>(&serial), sizeof serial), "serial number");
  Check(ASN1_INTEGER_set_uint64(X509_get_serialNumber(x), serial >> 1), "serial number");
  if (!X509_gmtime_adj(X509_getm_notBefore(x), validity.notBeforeSeconds)) Fail("notBefore");
  if (!X509_gmtime_adj(X509_getm_notAfter(x), validity.notAfterSeconds)) Fail("notAfter");
  X509_NAME* const subject = X509_get_subject_name(x);
  Check(X509_NAME_add_entry_by_txt(subject, "O", MBSTRING_ASC, reinterpret_cast<unsigned char const*>("Corvanta tests"),
                                   -1, -1, 0),
        "subject");
  Check(X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC, reinterpret_cast<unsigned char const*>(commonName), -1,
                                   -1, 0),
        "subject");
  X509* const signer = issuer ? issuer : x;
  Check(X509_set_issuer_name(x, X509_get_subject_name(signer)), "issuer");
  Check(X509_set_pubkey(x, key), "public key");

  AddExtension(x, signer, NID_subject_key_identifier, "hash");
  if (authority) {
    AddExtension(x, signer, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(x, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    AddExtension(x, signer, NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(x, signer, NID_key_usage, "critical,digitalSignature");
    AddExtension(x, signer, NID_ext_key_usage, "serverAuth");
    AddExtension(x, signer, NID_subject_alt_name, altNames);
    AddExtension(x, signer, NID_authority_key_identifier, "keyid:always");
  }
  if (X509_sign(x, issuerKey ? issuerKey : key, EVP_sha256()) <= 0) Fail("signing");
  return certificate;
}

void WritePem(std::string const& path, X509* certificate, EVP_PKEY* key) {
  std::unique_ptr<BIO, BioFree> file(BIO_new_file(path.c_str(), "w"));
  if (!file) Fail("opening " + path);
  if (certificate) Check(PEM_write_bio_X509(file.get(), certificate), "writing a certificate");
  if (key) Check(PEM_write_bio_PrivateKey(file.get(), key, nullptr, nullptr, 0, nullptr, nullptr), "writing a key");
}

}  // namespace

TestCertificates const& TestCertificates::ForRun() {
  static TestCertificates const certificates;
  return certificates;
}

TestCertificates::TestCertificates() {
  std::string pattern = (std::filesystem::temp_directory_path() / "corvanta-tls-XXXXXX").string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data())) throw std::runtime_error("could not make a temporary folder for test certificates");
  m_folder = buffer.data();
  try {
    auto const path = [this](char const* name) { return (std::filesystem::path(m_folder) / name).string(); };

    Key const caKey = MakeKey();
    Certificate const ca = MakeCertificate("Corvanta test authority", caKey.get(), nullptr, nullptr, true, kCurrent);
    m_trustedCaFile = path("trusted-ca.pem");
    WritePem(m_trustedCaFile, ca.get(), nullptr);
    m_trustedCaDirectory = path("trusted-ca.d");
    std::filesystem::create_directory(m_trustedCaDirectory);
    char hash[16];
    auto const hashEnd = std::to_chars(hash, hash + sizeof hash, X509_subject_name_hash(ca.get()), 16).ptr;
    std::string hashName(hash, hashEnd);
    hashName.insert(0, 8 - hashName.size(), '0');
    WritePem((std::filesystem::path(m_trustedCaDirectory) / (hashName + ".0")).string(), ca.get(), nullptr);

    Key const serverKey = MakeKey();
    Certificate const server = MakeCertificate("localhost", serverKey.get(), ca.get(), caKey.get(), false, kCurrent);
    m_trustedServer = {path("server.pem"), path("server-key.pem")};
    WritePem(m_trustedServer.certificateFile, server.get(), nullptr);
    WritePem(m_trustedServer.keyFile, nullptr, serverKey.get());

    Certificate const expired = MakeCertificate("localhost", serverKey.get(), ca.get(), caKey.get(), false, kExpired);
    m_expiredServer = {path("expired-server.pem"), m_trustedServer.keyFile};
    WritePem(m_expiredServer.certificateFile, expired.get(), nullptr);

    // The trusted authority's, for a name that is not the one the client asks for.
    Certificate const otherName = MakeCertificate("catalogue.other.example", serverKey.get(), ca.get(), caKey.get(),
                                                  false, kCurrent, "DNS:catalogue.other.example");
    m_otherNameServer = {path("other-name-server.pem"), m_trustedServer.keyFile};
    WritePem(m_otherNameServer.certificateFile, otherName.get(), nullptr);

    Key const otherCaKey = MakeKey();
    Certificate const otherCa =
        MakeCertificate("Corvanta untrusted authority", otherCaKey.get(), nullptr, nullptr, true, kCurrent);
    m_untrustedCaFile = path("untrusted-ca.pem");
    WritePem(m_untrustedCaFile, otherCa.get(), nullptr);

    Key const otherServerKey = MakeKey();
    Certificate const otherServer =
        MakeCertificate("localhost", otherServerKey.get(), otherCa.get(), otherCaKey.get(), false, kCurrent);
    m_untrustedServer = {path("untrusted-server.pem"), path("untrusted-server-key.pem")};
    WritePem(m_untrustedServer.certificateFile, otherServer.get(), nullptr);
    WritePem(m_untrustedServer.keyFile, nullptr, otherServerKey.get());
  } catch (...) {
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
    throw;
  }
}

TestCertificates::~TestCertificates() {
  std::error_code ignored;
  std::filesystem::remove_all(m_folder, ignored);
}

}  // namespace corvanta_test
