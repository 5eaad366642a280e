#include "RequestLog.h"

#include <array>
#include <charconv>
#include <cstdio>

namespace Corvanta::CatalogueServer {

namespace {

void AppendHex(std::string& out, char const* prefix, unsigned value, int digits) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += prefix;
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(value >> shift) & 0xF];
}

// The length of the well-formed UTF-8 sequence at the start of `text` (shortest form, no
// surrogates, at most U+10FFFF), or 0 when it is not one.
std::size_t SequenceLength(std::string_view text, unsigned& codePoint) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(0);
  std::size_t length = 0;
  unsigned minimum = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    codePoint = lead & 0x1Fu;
    minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    codePoint = lead & 0x0Fu;
    minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    codePoint = lead & 0x07u;
    minimum = 0x10000;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    codePoint = (codePoint << 6) | (byte(i) & 0x3Fu);
  }
  if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) return 0;
  return length;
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
        out += "\\\\";
      } else {
        out += static_cast<char>(c);
      }
      text.remove_prefix(1);
      continue;
    }
    unsigned codePoint = 0;
    std::size_t length = SequenceLength(text, codePoint);
    if (length == 0) {
      AppendHex(out, "\\x", c, 2);
      text.remove_prefix(1);
    } else {
      if (codePoint <= 0x9F) {
        AppendHex(out, "\\u", codePoint, 4);
      } else {
        out.append(text.substr(0, length));
      }
      text.remove_prefix(length);
    }
  }
  return out;
}

void RequestLog::Write(std::string_view method, std::string_view path, int status) {
  std::array<char, 16> number{};
  auto [end, ec] = std::to_chars(number.data(), number.data() + number.size(), status);
  (void)ec;
  std::string line = Printable(method);
  line += ' ';
  line += Printable(path);
  line += ' ';
  line.append(number.data(), end);
  line += '\n';
  std::lock_guard lock(m_mutex);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace Corvanta::CatalogueServer
