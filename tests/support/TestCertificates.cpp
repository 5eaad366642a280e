/*
 * Makes the keys and certificates for the HTTPS tests in a temporary folder, once per process, and
 * hands out their file paths. The constructor works down the chain: first an authority, then the
 * server certificates it signs, then a second authority with a server certificate of its own. Each
 * failing identity departs from the good one in a single respect, namely dates, name or issuer, so
 * a refused connection points to one cause. The folder goes when the process ends, or at once if
 * the making fails.
 */
#include "support/TestCertificates.h"

#include <openssl/x509.h>

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "OpenSslHelpers.h"

namespace corvanta_test {

namespace {

using Corvanta::PackageTool::CertificateFields;
using Corvanta::PackageTool::OpenSslHelpers;
using Certificate = Corvanta::PackageTool::OpenSslCertificate;
using Key = Corvanta::PackageTool::OpenSslKey;

constexpr OpenSslHelpers kOpenSsl("making the test certificates");

struct Validity {
  // Offsets in seconds, negative for the past.
  long notBeforeSeconds;  // from now
  long notAfterSeconds;
};
// Starts an hour back, so it is already valid when first used, and lasts seven days.
constexpr Validity kCurrent{-3600, 7L * 24 * 3600};
// Valid from two days ago until one day ago, so the period is well-formed but over.
constexpr Validity kExpired{-2L * 24 * 3600, -24L * 3600};

// REQUIRES: issuer and issuerKey both null (self-signed) or both set.
Certificate MakeCertificate(char const* commonName, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey, bool authority,
                            Validity validity, char const* altNames = "DNS:localhost,IP:127.0.0.1") {
  CertificateFields fields;
  fields.subject = {{"CN", commonName}, {"O", "Corvanta tests"}};
  fields.notBeforeSeconds = validity.notBeforeSeconds;
  fields.notAfterSeconds = validity.notAfterSeconds;
  fields.authority = authority;
  // Only server certificates get a usage and alternative names; for an authority `altNames` is
  // ignored.
  if (!authority) {
    fields.extendedKeyUsage = "serverAuth";
    fields.alternativeNames = altNames;
  }
  return kOpenSsl.MakeCertificate(fields, key, issuer, issuerKey);
}

}  // namespace

TestCertificates const& TestCertificates::ForRun() {
  // Built on the first call, with concurrent first callers waiting for it. If the constructor
  // throws, the next call tries again.
  static TestCertificates const certificates;
  return certificates;
}

TestCertificates::TestCertificates() {
  std::string pattern = (std::filesystem::temp_directory_path() / "corvanta-tls-XXXXXX").string();
  // mkdtemp replaces the X's in place and needs a writable, null-terminated buffer. The real
  // folder name is therefore read from the buffer, not from `pattern`.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data())) throw std::runtime_error("could not make a temporary folder for test certificates");
  m_folder = buffer.data();
  // The destructor does not run for an object whose constructor throws, so the folder has to be
  // removed here before the error goes on.
  try {
    auto const path = [this](char const* name) { return (std::filesystem::path(m_folder) / name).string(); };

    Key const caKey = kOpenSsl.MakeKey();
    Certificate const ca = MakeCertificate("Corvanta test authority", caKey.get(), nullptr, nullptr, true, kCurrent);
    m_trustedCaFile = path("trusted-ca.pem");
    kOpenSsl.WritePemFile(m_trustedCaFile, ca.get(), nullptr);
    m_trustedCaDirectory = path("trusted-ca.d");
    std::filesystem::create_directory(m_trustedCaDirectory);
    // OpenSSL finds an authority in a directory by a file named after its subject hash: eight hex
    // digits, then ".0" for the first with that hash. to_chars drops leading zeros, so they are
    // put back: a hash of 0x1a2b3c becomes "001a2b3c.0".
    char hash[16];
    auto const hashEnd = std::to_chars(hash, hash + sizeof hash, X509_subject_name_hash(ca.get()), 16).ptr;
    std::string hashName(hash, hashEnd);
    hashName.insert(0, 8 - hashName.size(), '0');
    kOpenSsl.WritePemFile((std::filesystem::path(m_trustedCaDirectory) / (hashName + ".0")).string(), ca.get(),
                          nullptr);

    Key const serverKey = kOpenSsl.MakeKey();
    Certificate const server = MakeCertificate("localhost", serverKey.get(), ca.get(), caKey.get(), false, kCurrent);
    m_trustedServer = {path("server.pem"), path("server-key.pem")};
    kOpenSsl.WritePemFile(m_trustedServer.certificateFile, server.get(), nullptr);
    kOpenSsl.WritePemFile(m_trustedServer.keyFile, nullptr, serverKey.get());

    Certificate const expired = MakeCertificate("localhost", serverKey.get(), ca.get(), caKey.get(), false, kExpired);
    // Made with the same server key, so it shares that key file and only the certificate differs.
    m_expiredServer = {path("expired-server.pem"), m_trustedServer.keyFile};
    kOpenSsl.WritePemFile(m_expiredServer.certificateFile, expired.get(), nullptr);

    // The trusted authority's, for a name that is not the one the client asks for.
    Certificate const otherName = MakeCertificate("catalogue.other.example", serverKey.get(), ca.get(), caKey.get(),
                                                  false, kCurrent, "DNS:catalogue.other.example");
    m_otherNameServer = {path("other-name-server.pem"), m_trustedServer.keyFile};
    kOpenSsl.WritePemFile(m_otherNameServer.certificateFile, otherName.get(), nullptr);

    // A separate key and authority, which are not in the trusted files. The server certificate
    // below keeps the name and dates of the trusted one, leaving the issuer as the only reason to
    // refuse it.
    Key const otherCaKey = kOpenSsl.MakeKey();
    Certificate const otherCa =
        MakeCertificate("Corvanta untrusted authority", otherCaKey.get(), nullptr, nullptr, true, kCurrent);
    m_untrustedCaFile = path("untrusted-ca.pem");
    kOpenSsl.WritePemFile(m_untrustedCaFile, otherCa.get(), nullptr);

    Key const otherServerKey = kOpenSsl.MakeKey();
    Certificate const otherServer =
        MakeCertificate("localhost", otherServerKey.get(), otherCa.get(), otherCaKey.get(), false, kCurrent);
    m_untrustedServer = {path("untrusted-server.pem"), path("untrusted-server-key.pem")};
    kOpenSsl.WritePemFile(m_untrustedServer.certificateFile, otherServer.get(), nullptr);
    kOpenSsl.WritePemFile(m_untrustedServer.keyFile, nullptr, otherServerKey.get());
  } catch (...) {
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
    throw;
  }
}

TestCertificates::~TestCertificates() {
  // The error_code form keeps remove_all from throwing out of a destructor; a folder that cannot
  // be removed is left behind.
  std::error_code ignored;
  std::filesystem::remove_all(m_folder, ignored);
}

}  // namespace corvanta_test
