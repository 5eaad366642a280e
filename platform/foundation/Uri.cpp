/*
 * Splits an absolute URI into scheme, host, port, path and query, and raises E_INVALIDARG with a
 * reason when it cannot. The constructor checks the characters and the scheme first, then cuts the
 * remainder down in a fixed order: fragment, query, authority, path. Scheme and host are
 * lower-cased, while the full text is kept as given.
 */
#include "Uri.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace winrt::impl {

namespace {

[[noreturn]] void Invalid(hstring const& text, char const* why) {
  throw hresult_error(E_INVALIDARG, "\"" + text + "\" is not a valid absolute URI: " + why);
}

// Compares exactly, so the scheme must already be in lower case. 0 stands for a scheme with no
// default known here.
std::int32_t DefaultPort(hstring const& scheme) {
  if (scheme == "https") return 443;
  if (scheme == "http") return 80;
  return 0;
}

bool IsSchemeChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'; }

}  // namespace

Uri::Uri(hstring text) : m_absolute(std::move(text)) {
  auto const& t = m_absolute;
  if (t.empty()) Invalid(t, "it is empty");
  for (char c : t) {
    // The cast lets UTF-8 bytes from 0x80 up pass; as signed characters they would be negative and
    // be refused as control characters.
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) Invalid(t, "it contains a space or a control character");
  }
  auto colon = t.find(':');
  if (colon == hstring::npos || colon == 0) Invalid(t, "it has no scheme");
  if (!std::isalpha(static_cast<unsigned char>(t[0]))) Invalid(t, "its scheme must start with a letter");
  for (std::size_t i = 0; i < colon; ++i) {
    if (!IsSchemeChar(t[i])) Invalid(t, "its scheme holds a character a scheme cannot have");
  }
  m_scheme = t.substr(0, colon);
  std::transform(m_scheme.begin(), m_scheme.end(), m_scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });

  std::string_view rest(t);
  rest.remove_prefix(colon + 1);
  auto fragment = rest.find('#');
  if (fragment != std::string_view::npos) rest = rest.substr(0, fragment);
  auto query = rest.find('?');
  if (query != std::string_view::npos) {
    // The stored query keeps its leading question mark.
    m_query = hstring(rest.substr(query));
    rest = rest.substr(0, query);
  }
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    auto slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
    // User information up to the last @ is left out of the host, but it remains in the absolute
    // text.
    if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    std::string_view host = authority;
    m_port = DefaultPort(m_scheme);
    // A colon followed later by ] lies inside an IPv6 address and starts no port: "[::1]" has
    // none, while "[::1]:8080" gives the host "[::1]" and port 8080.
    if (auto portColon = authority.rfind(':');
        portColon != std::string_view::npos && authority.find(']', portColon) == std::string_view::npos) {
      host = authority.substr(0, portColon);
      auto digits = authority.substr(portColon + 1);
      if (!digits.empty()) {
        std::int32_t port = 0;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
        // from_chars stops at the first character that is not a digit, so the end check is what
        // refuses "80a"; it also accepts a minus sign, hence the test below zero.
        if (ec != std::errc{} || end != digits.data() + digits.size() || port < 0 || port > 65535) {
          Invalid(t, "its port is not a number from 0 to 65535");
        }
        m_port = port;
      }
    }
    m_host = hstring(host);
    std::transform(m_host.begin(), m_host.end(), m_host.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (m_host.empty() && (m_scheme == "http" || m_scheme == "https")) Invalid(t, "it has no host");
  }
  m_path = rest.empty() ? hstring("/") : hstring(rest);
}

}  // namespace winrt::impl

namespace winrt::Windows::Foundation {

Uri::Uri(hstring const& text) : IInspectable(make_self<impl::Uri>(text)) {}

}  // namespace winrt::Windows::Foundation
