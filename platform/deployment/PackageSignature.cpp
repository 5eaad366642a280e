/*
 * Decides whether a block map was signed by the expected publisher and whether that publisher is
 * trusted on this system. Verify decodes the signature and checks its form, verifies it over the
 * block map without regard to trust, compares the signer's subject with the publisher, and only
 * then verifies again against the certificates of the trusted folder. The two passes keep a broken
 * signature and an untrusted signer apart, each with its own error code. A plain return means
 * success; a refusal is an exception.
 */
#include "PackageSignature.h"

#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <memory>
#include <system_error>

#include "../foundation/HresultError.h"
#include "DistinguishedName.h"
#include "PackageFormat.h"

namespace winrt::impl {

namespace {

struct BioFree {
  void operator()(BIO* bio) const noexcept { BIO_free_all(bio); }
};
struct CmsFree {
  void operator()(CMS_ContentInfo* cms) const noexcept { CMS_ContentInfo_free(cms); }
};
struct StoreFree {
  void operator()(X509_STORE* store) const noexcept { X509_STORE_free(store); }
};
// Frees the stack but not the certificates in it: CMS_get0_signers lends pointers that still
// belong to the CMS structure, so freeing them here would release them twice.
struct SignersFree {
  void operator()(STACK_OF(X509) * signers) const noexcept { sk_X509_free(signers); }
};
struct CertificateFree {
  void operator()(X509* certificate) const noexcept { X509_free(certificate); }
};
using Bio = std::unique_ptr<BIO, BioFree>;

std::string const kSignatureName(kSignatureEntry);
std::string const kBlockMapName(kBlockMapEntry);

// The BIO reads the caller's bytes in place, without a copy, so they must outlive it. Reading also
// moves its position, which is why each verification gets a BIO of its own.
Bio MemoryBio(std::string_view bytes) {
  Bio bio(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
  if (!bio) throw hresult_error(E_OUTOFMEMORY, "out of memory while its signature was checked");
  return bio;
}

// What OpenSSL said last, in its words, and the queue emptied.
std::string TakeOpenSslReason() {
  std::string reason;
  char const* data = nullptr;
  int flags = 0;
  // The queue gives its oldest error first, so the last one assigned is the newest. Text attached
  // to an error is preferred to the general reason for its code, and an error with neither leaves
  // the earlier reason standing.
  while (unsigned long const error = ERR_get_error_all(nullptr, nullptr, nullptr, &data, &flags)) {
    if ((flags & ERR_TXT_STRING) && data && *data) {
      reason = data;
    } else if (char const* text = ERR_reason_error_string(error)) {
      reason = text;
    }
  }
  // "Verify error: certificate has expired" becomes "certificate has expired": the prefix goes
  // here and the space after it in the loop below.
  constexpr std::string_view kVerifyPrefix = "Verify error:";
  if (reason.starts_with(kVerifyPrefix)) reason.erase(0, kVerifyPrefix.size());
  while (!reason.empty() && reason.front() == ' ') reason.erase(0, 1);
  return reason;
}

[[noreturn]] void CannotOpen(std::string const& why) {
  // The error queue belongs to the thread, so entries left in it could turn up in the message of a
  // later, unrelated OpenSSL call.
  ERR_clear_error();
  throw hresult_error(ERROR_INSTALL_OPEN_PACKAGE_FAILED, why);
}

bool IsCertificateFile(std::filesystem::path const& path) {
  auto const extension = path.extension().string();
  return extension == ".pem" || extension == ".crt" || extension == ".cer";
}

// The certificates of the trusted-publisher folder; how many it holds in `count`.
std::unique_ptr<X509_STORE, StoreFree> LoadTrustedPublishers(std::filesystem::path const& folder, int& count) {
  std::unique_ptr<X509_STORE, StoreFree> store(X509_STORE_new());
  if (!store) throw hresult_error(E_OUTOFMEMORY, "out of memory while its signature was checked");
  // Publisher certificates are often marked for code signing: what they may sign is not
  // this check's business, only who issued them.
  X509_STORE_set_purpose(store.get(), X509_PURPOSE_ANY);
  // Lets a chain end at any certificate in the store, so an intermediate or a publisher's own
  // certificate can be an anchor. Without it, only a self-signed root could end a chain.
  X509_STORE_set_flags(store.get(), X509_V_FLAG_PARTIAL_CHAIN);
  count = 0;
  std::error_code error;
  std::filesystem::directory_iterator files(folder, error);
  // A missing or unreadable folder gives an empty store and a count of 0, which Verify reports as
  // no publisher being trusted.
  if (error) return store;
  for (auto const& file : files) {
    if (!file.is_regular_file(error) || !IsCertificateFile(file.path())) continue;
    Bio bio(BIO_new_file(file.path().c_str(), "r"));
    if (!bio) continue;
    // One file may hold several PEM certificates, read one after another until a read fails. The
    // store takes its own reference to each, so `certificate` can release this one.
    while (X509* raw = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
      std::unique_ptr<X509, CertificateFree> const certificate(raw);
      if (X509_STORE_add_cert(store.get(), certificate.get()) == 1) ++count;
    }
  }
  ERR_clear_error();  // the end of each file reads as an error
  return store;
}

}  // namespace

void PackageSignature::Verify(std::string_view signature, std::string_view blockMap, hstring const& publisher,
                              std::filesystem::path const& trustedFolder) {
  ERR_clear_error();
  Bio const signatureBio = MemoryBio(signature);
  std::unique_ptr<CMS_ContentInfo, CmsFree> const cms(d2i_CMS_bio(signatureBio.get(), nullptr));
  if (!cms) CannotOpen("its " + kSignatureName + " is not a CMS signature (DER)");
  if (OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed) {
    CannotOpen("its " + kSignatureName + " is CMS data but not a signature");
  }
  if (CMS_is_detached(cms.get()) != 1) {
    CannotOpen("its " + kSignatureName + " carries the signed content itself; it must be a detached signature of " +
               kBlockMapName);
  }
  STACK_OF(CMS_SignerInfo)* const signerInfos = CMS_get0_SignerInfos(cms.get());
  // With exactly one signer, the digest checked at index 0 and the subject compared further down
  // belong to the same signature.
  if (sk_CMS_SignerInfo_num(signerInfos) != 1)
    CannotOpen("its " + kSignatureName + " does not have exactly one signer");
  X509_ALGOR* digestAlgorithm = nullptr;
  CMS_SignerInfo_get0_algs(sk_CMS_SignerInfo_value(signerInfos, 0), nullptr, nullptr, &digestAlgorithm, nullptr);
  if (!digestAlgorithm || OBJ_obj2nid(digestAlgorithm->algorithm) != NID_sha256) {
    CannotOpen("its " + kSignatureName + " is not made with SHA-256");
  }

  {
    Bio const content = MemoryBio(blockMap);
    // No certificates are passed in, so the signer's must be inside the signature. CMS_BINARY
    // keeps line endings from being translated, so the exact bytes are hashed; the other flag
    // leaves the certificate chain to the second pass.
    if (CMS_verify(cms.get(), nullptr, nullptr, content.get(), nullptr, CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY) != 1) {
      std::string const reason = TakeOpenSslReason();
      CannotOpen("its " + kSignatureName + " does not verify over " + kBlockMapName +
                 ": the block map is not what was signed, or the signer's certificate is missing" +
                 (reason.empty() ? std::string() : " (" + reason + ")"));
    }
  }

  // The signers are known only after a successful CMS_verify, so this cannot move above the first
  // pass.
  std::unique_ptr<STACK_OF(X509), SignersFree> const signers(CMS_get0_signers(cms.get()));
  if (!signers || sk_X509_num(signers.get()) != 1) CannotOpen("its " + kSignatureName + " names no signer certificate");
  auto const signerName = DistinguishedName::FromCertificate(X509_get_subject_name(sk_X509_value(signers.get(), 0)));
  auto const manifestName = DistinguishedName::Parse(publisher);
  if (!manifestName || !(*manifestName == signerName)) {
    CannotOpen("it is signed by \"" + signerName.ToString() + "\", but its manifest names the publisher \"" +
               publisher + "\"");
  }

  int trustedCount = 0;
  auto const store = LoadTrustedPublishers(trustedFolder, trustedCount);
  if (trustedCount == 0) {
    throw hresult_error(CERT_E_UNTRUSTEDROOT, "its publisher \"" + signerName.ToString() +
                                                  "\" is not trusted: no publisher is trusted on this system (" +
                                                  trustedFolder.string() + " holds no certificate)");
  }
  Bio const content = MemoryBio(blockMap);
  // The signature itself has already passed, so a failure here is put down to the chain and
  // reported as a matter of trust. The first BIO was read to its end, hence the new one.
  if (CMS_verify(cms.get(), nullptr, store.get(), content.get(), nullptr, CMS_BINARY) != 1) {
    std::string const reason = TakeOpenSslReason();
    throw hresult_error(CERT_E_UNTRUSTEDROOT, "its publisher \"" + signerName.ToString() +
                                                  "\" is not trusted: its certificate does not chain to one in " +
                                                  trustedFolder.string() +
                                                  (reason.empty() ? std::string() : " (" + reason + ")"));
  }
  ERR_clear_error();
}

}  // namespace winrt::impl
