/*
 * Wraps one OpenSSL digest context per object: the constructor starts it, Update feeds it and
 * HexDigest finishes it, while Of runs all three for bytes already in memory.
 */
#include "Sha256.h"

#include <openssl/evp.h>

#include <array>

#include "../foundation/HresultError.h"

namespace winrt::impl {

struct Sha256::Context {
  EVP_MD_CTX* digest = EVP_MD_CTX_new();
  // Freeing a null context does nothing, so this also holds when the allocation failed and the
  // constructor throws.
  ~Context() { EVP_MD_CTX_free(digest); }
};

Sha256::Sha256() : m_context(std::make_unique<Context>()) {
  if (!m_context->digest || EVP_DigestInit_ex(m_context->digest, EVP_sha256(), nullptr) != 1) {
    throw hresult_error(E_OUTOFMEMORY, "could not set up a SHA-256 digest");
  }
}

// Defined here, where Context is complete, as unique_ptr needs to delete it.
Sha256::~Sha256() = default;

void Sha256::Update(std::string_view bytes) {
  if (EVP_DigestUpdate(m_context->digest, bytes.data(), bytes.size()) != 1) {
    throw hresult_error(E_UNEXPECTED, "the SHA-256 digest could not take more bytes");
  }
}

std::string Sha256::HexDigest() {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(m_context->digest, digest.data(), &length) != 1) {
    throw hresult_error(E_UNEXPECTED, "the SHA-256 digest could not be finished");
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    // High half first: the byte 0xA7 becomes "a7".
    hex.push_back(kHex[digest[i] >> 4]);
    hex.push_back(kHex[digest[i] & 0x0F]);
  }
  return hex;
}

std::string Sha256::Of(std::string_view bytes) {
  Sha256 digest;
  digest.Update(bytes);
  return digest.HexDigest();
}

}  // namespace winrt::impl
