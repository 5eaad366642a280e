#pragma once
// DistinguishedName: a certificate subject as a package manifest writes its Publisher:
// "CN=Corvanta Sample Publisher, O=Corvanta, C=US". Attributes are separated by commas; a
// value may be double-quoted (a quote inside written twice) or escape a character with a
// backslash; spaces around names and values do not count. Two names are the same when they
// hold the same attributes with the same values, in any order (a manifest writes the most
// specific first, a certificate stores it last). "S" is the same attribute as "ST".

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

typedef struct X509_name_st X509_NAME;

namespace winrt::impl {

class DistinguishedName {
 public:
  // Nullopt when `text` is not one, or holds no CN.
  static std::optional<DistinguishedName> Parse(std::string_view text);
  static DistinguishedName FromCertificate(X509_NAME const* name);

  // "CN=..., O=..., C=..." (most specific first).
  std::string ToString() const;
  friend bool operator==(DistinguishedName const& a, DistinguishedName const& b);

 private:
  // (upper-case attribute name, value), in the order written.
  std::vector<std::pair<std::string, std::string>> m_attributes;
};

}  // namespace winrt::impl
