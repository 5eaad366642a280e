/*
 * Writes one escaped line per request to stderr. Write builds the whole line through Printable
 * before it takes the lock, so threads wait for each other only during output. Printable consumes
 * the text from the front and passes what needs a hex escape to AppendHex.
 */
#include "RequestLog.h"

#include <cstdio>

#include "platform/foundation/Strings.h"
#include "platform/foundation/Utf8.h"

namespace Corvanta::CatalogueServer {

namespace {

void AppendHex(std::string& out, char const* prefix, unsigned value, int digits) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += prefix;
  // Highest digit first: for 0x1b with two digits the shifts are 4 and 0, which gives "1b".
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(value >> shift) & 0xF];
}

}  // namespace

std::string RequestLog::Printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    auto c = static_cast<unsigned char>(text.front());
    if (c < 0x80) {
      if (c < 0x20 || c == 0x7F) {
        AppendHex(out, "\\x", c, 2);
      } else if (c == '\\') {
        // Doubled so that a backslash in the text cannot be mistaken for the start of an escape.
        out += "\\\\";
      } else {
        out += static_cast<char>(c);
      }
      text.remove_prefix(1);
      continue;
    }
    char32_t codePoint = 0;
    std::size_t const length = winrt::impl::DecodeUtf8Sequence(text, codePoint);
    if (length == 0) {
      AppendHex(out, "\\x", c, 2);
      // Drops only the byte that failed to decode, so that decoding resumes at the very next one.
      text.remove_prefix(1);
    } else {
      // ASCII was handled above, so this catches the C1 controls, 0x80 to 0x9F.
      if (codePoint <= 0x9F) {
        AppendHex(out, "\\u", static_cast<unsigned>(codePoint), 4);
      } else {
        out.append(text.substr(0, length));
      }
      text.remove_prefix(length);
    }
  }
  return out;
}

void RequestLog::Write(std::string_view method, std::string_view path, int status) {
  std::string line = Printable(method);
  line += ' ';
  line += Printable(path);
  line += ' ';
  line += winrt::to_hstring(status);
  line += '\n';
  std::lock_guard lock(m_mutex);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace Corvanta::CatalogueServer
