#pragma once
// Sha256: the SHA-256 of bytes fed in pieces, as the block map writes it (64 lowercase hex
// digits). Backed by OpenSSL's EVP interface.

#include <memory>
#include <string>
#include <string_view>

namespace winrt::impl {

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(Sha256 const&) = delete;
  Sha256& operator=(Sha256 const&) = delete;

  void Update(std::string_view bytes);
  // The digest of everything fed so far, in lowercase hex. Call once.
  std::string HexDigest();

  static std::string Of(std::string_view bytes);

 private:
  struct Context;
  std::unique_ptr<Context> m_context;
};

}  // namespace winrt::impl
