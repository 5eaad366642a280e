/*
 * Brings a publisher name, from manifest text or from a certificate, into one list of attribute
 * pairs, so that the two can be compared. Parse and FromCertificate both use UpperName to give an
 * attribute the same spelling, ToString writes the list out as text, and equality compares sorted
 * copies. Values keep their letter case, so they compare case-sensitively.
 */
#include "DistinguishedName.h"

#include <openssl/objects.h>
#include <openssl/x509.h>

#include <algorithm>

namespace winrt::impl {

namespace {

std::string UpperName(std::string_view name) {
  std::string upper(name);
  for (auto& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  // OpenSSL's short name for this attribute is ST, so a manifest's "S" or "s" has to become "ST"
  // to match a certificate.
  if (upper == "S") upper = "ST";
  return upper;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

bool IsAttributeName(std::string_view name) {
  if (name.empty()) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
  });
}

}  // namespace

// Each pass reads one attribute, with `i` at the start of its name. Empty text, or a comma at the
// end as in "CN=A,", leads to a pass that finds no '=' and so to nullopt.
std::optional<DistinguishedName> DistinguishedName::Parse(std::string_view text) {
  DistinguishedName result;
  std::size_t i = 0;
  while (true) {
    std::size_t const equals = text.find('=', i);
    if (equals == std::string_view::npos) return std::nullopt;
    std::string_view const name = Trim(text.substr(i, equals - i));
    // This also catches an unquoted comma in a value: in "CN=A, B, O=C" the second name would be
    // "B, O", which holds characters no name may have.
    if (!IsAttributeName(name)) return std::nullopt;
    i = equals + 1;
    while (i < text.size() && text[i] == ' ') ++i;

    std::string value;
    if (i < text.size() && text[i] == '"') {
      ++i;
      while (true) {
        if (i >= text.size()) return std::nullopt;  // no closing quote
        if (text[i] == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            value.push_back('"');
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        value.push_back(text[i++]);
      }
      while (i < text.size() && text[i] == ' ') ++i;
      // After the closing quote only spaces may come before the comma or the end, so CN="A" B is
      // refused.
      if (i < text.size() && text[i] != ',') return std::nullopt;
    } else {
      std::size_t trailingSpaces = 0;
      while (i < text.size() && text[i] != ',') {
        if (text[i] == '\\') {
          if (i + 1 >= text.size()) return std::nullopt;
          value.push_back(text[i + 1]);
          i += 2;
          trailingSpaces = 0;
          continue;
        }
        trailingSpaces = text[i] == ' ' ? trailingSpaces + 1 : 0;
        value.push_back(text[i++]);
      }
      value.resize(value.size() - trailingSpaces);
    }
    result.m_attributes.emplace_back(UpperName(name), std::move(value));
    if (i >= text.size()) break;
    ++i;  // the comma
  }
  bool const hasCommonName = std::any_of(result.m_attributes.begin(), result.m_attributes.end(),
                                         [](auto const& attribute) { return attribute.first == "CN"; });
  if (!hasCommonName) return std::nullopt;
  return result;
}

DistinguishedName DistinguishedName::FromCertificate(X509_NAME const* name) {
  DistinguishedName result;
  int const count = X509_NAME_entry_count(name);
  // A certificate stores the most specific attribute last; the manifest's way is first.
  for (int i = count - 1; i >= 0; --i) {
    X509_NAME_ENTRY* const entry = X509_NAME_get_entry(name, i);
    int const nid = OBJ_obj2nid(X509_NAME_ENTRY_get_object(entry));
    char const* const shortName = nid == NID_undef ? nullptr : OBJ_nid2sn(nid);
    std::string attribute;
    if (shortName) {
      attribute = UpperName(shortName);
    } else {
      char oid[80];
      // An attribute OpenSSL has no name for is kept as its dotted number (the final 1 asks for
      // digits), which Parse accepts as a name too.
      OBJ_obj2txt(oid, sizeof oid, X509_NAME_ENTRY_get_object(entry), 1);
      attribute = oid;
    }
    unsigned char* utf8 = nullptr;
    int const length = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(entry));
    std::string value;
    if (length >= 0) value.assign(reinterpret_cast<char const*>(utf8), static_cast<std::size_t>(length));
    OPENSSL_free(utf8);
    result.m_attributes.emplace_back(std::move(attribute), std::move(value));
  }
  return result;
}

std::string DistinguishedName::ToString() const {
  std::string text;
  for (auto const& [name, value] : m_attributes) {
    if (!text.empty()) text += ", ";
    text += (name == "ST" ? std::string("S") : name) + "=";
    // Unquoted, a comma would end the value and outer spaces would be dropped when it is parsed
    // again: the value A, B is written as "A, B" in quotes.
    bool const needsQuotes =
        value.find_first_of(",\"") != std::string::npos || value.starts_with(' ') || value.ends_with(' ');
    if (!needsQuotes) {
      text += value;
      continue;
    }
    text += '"';
    for (char c : value) {
      if (c == '"') text += '"';
      text += c;
    }
    text += '"';
  }
  return text;
}

bool operator==(DistinguishedName const& a, DistinguishedName const& b) {
  if (a.m_attributes.size() != b.m_attributes.size()) return false;
  // Copies are sorted so that the written order stays for ToString. Pairs sort by name, then
  // value, so repeated attributes count too: OU=A, OU=B equals OU=B, OU=A, but not OU=A, OU=A.
  auto left = a.m_attributes;
  auto right = b.m_attributes;
  std::sort(left.begin(), left.end());
  std::sort(right.begin(), right.end());
  return left == right;
}

}  // namespace winrt::impl
