#pragma once
// The platform's one reading of UTF-8. A well-formed sequence is the shortest form of a
// Unicode scalar value: no overlong forms (C0, C1, E0 80..9F, F0 80..8F), no surrogates
// (ED A0..BF), nothing above U+10FFFF (F4 90..BF, F5..FF). Every reader of text on the
// platform (terminal drawing, reply bodies, JSON, the sample server's log) decides by these
// functions, so they all agree on what is text and where a broken sequence ends.

#include <cstddef>
#include <string>
#include <string_view>

namespace winrt::impl {

namespace utf8_detail {

struct Prefix {
  std::size_t matched = 0;  // the bytes at the start that still fit one sequence
  std::size_t needed = 0;   // the length the lead byte announces; 0 when it leads none
  char32_t codePoint = 0;   // meaningful when matched == needed != 0
};

// Follows the sequence at the start of `text` until a byte breaks it or the text ends.
// Each following byte is checked against the range that keeps the sequence well formed, so
// an overlong form, a surrogate or a value above U+10FFFF breaks at its second byte.
inline Prefix Scan(std::string_view text) noexcept {
  Prefix prefix;
  if (text.empty()) return prefix;
  auto const byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char const lead = byte(0);
  prefix.matched = 1;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;  // the range of the second byte
  if (lead < 0x80) {
    prefix.needed = 1;
    prefix.codePoint = lead;
    return prefix;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    prefix.needed = 2;
    prefix.codePoint = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    prefix.needed = 3;
    prefix.codePoint = lead & 0x0Fu;
    if (lead == 0xE0) low = 0xA0;   // overlong below U+0800
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    prefix.needed = 4;
    prefix.codePoint = lead & 0x07u;
    if (lead == 0xF0) low = 0x90;   // overlong below U+10000
    if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
  } else {
    return prefix;  // a continuation byte without a lead, C0/C1 (always overlong) or F5..FF
  }
  while (prefix.matched < prefix.needed && prefix.matched < text.size()) {
    unsigned char const next = byte(prefix.matched);
    if (next < low || next > high) break;
    prefix.codePoint = (prefix.codePoint << 6) | (next & 0x3Fu);
    low = 0x80;
    high = 0xBF;
    ++prefix.matched;
  }
  return prefix;
}

}  // namespace utf8_detail

// The length (1 to 4) of the well-formed sequence at the start of `text`, with the code
// point it encodes in `codePoint`; 0 when `text` is empty or does not start with one, and
// `codePoint` is then left as it was. An ASCII byte is a sequence of length 1.
inline std::size_t DecodeUtf8Sequence(std::string_view text, char32_t& codePoint) noexcept {
  utf8_detail::Prefix const prefix = utf8_detail::Scan(text);
  if (prefix.needed == 0 || prefix.matched != prefix.needed) return 0;
  codePoint = prefix.codePoint;
  return prefix.needed;
}

// The length (1 to 3) of the maximal ill-formed part at the start of `text`: a byte that
// leads no sequence alone, else the lead with the following bytes that could still have
// completed it, up to the byte that breaks it or the end of the text. 0 when `text` is
// empty or starts with a well-formed sequence. A decoder that stands one U+FFFD for each
// such part, and goes on right after it, replaces as the Unicode standard recommends: the
// byte that broke a sequence is read again as the start of the next one.
inline std::size_t Utf8IllFormedLength(std::string_view text) noexcept {
  utf8_detail::Prefix const prefix = utf8_detail::Scan(text);
  return prefix.matched == prefix.needed ? 0 : prefix.matched;
}

// Appends the UTF-8 form of `codePoint`, which must be a Unicode scalar value (at most
// U+10FFFF and no surrogate): the shortest form, 1 to 4 bytes.
inline void AppendUtf8(std::string& out, char32_t codePoint) {
  if (codePoint < 0x80) {
    out.push_back(static_cast<char>(codePoint));
  } else if (codePoint < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else if (codePoint < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  }
}

}  // namespace winrt::impl
