#pragma once
// Certificates made for one test run, in a temporary folder that goes when the process
// ends: a certificate authority the tests trust (its PEM is what SSL_CERT_FILE names) and
// server identities for localhost and 127.0.0.1 — one issued by that authority, one
// issued by it that has expired, and one issued by a second authority nobody trusts.
// EC P-256 keys, SHA-256 signatures, made in-process with OpenSSL.

#include <string>

namespace corvanta_test {

// A server's certificate and private key, as PEM files.
struct ServerIdentity {
  std::string certificateFile;
  std::string keyFile;
};

class TestCertificates {
 public:
  // Made on first use; thread-safe.
  static TestCertificates const& ForRun();

  TestCertificates(TestCertificates const&) = delete;
  TestCertificates& operator=(TestCertificates const&) = delete;
  ~TestCertificates();

  std::string const& TrustedCaFile() const { return m_trustedCaFile; }
  // A folder that holds the trusted authority under its subject hash, as SSL_CERT_DIR
  // expects (c_rehash's layout).
  std::string const& TrustedCaDirectory() const { return m_trustedCaDirectory; }
  std::string const& UntrustedCaFile() const { return m_untrustedCaFile; }
  ServerIdentity const& TrustedServer() const { return m_trustedServer; }
  ServerIdentity const& ExpiredServer() const { return m_expiredServer; }
  ServerIdentity const& UntrustedServer() const { return m_untrustedServer; }
  // Issued by the trusted authority for catalogue.other.example only.
  ServerIdentity const& OtherNameServer() const { return m_otherNameServer; }

 private:
  TestCertificates();

  std::string m_folder;
  std::string m_trustedCaFile;
  std::string m_trustedCaDirectory;
  std::string m_untrustedCaFile;
  ServerIdentity m_trustedServer;
  ServerIdentity m_expiredServer;
  ServerIdentity m_untrustedServer;
  ServerIdentity m_otherNameServer;
};

}  // namespace corvanta_test
