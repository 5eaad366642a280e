#pragma once
// Text checks the targets share, written apart from the platform's own UTF-8 reading so
// that a fault there cannot hide itself: whether bytes are well-formed UTF-8, and the code
// points they hold.

#include <cstddef>
#include <string_view>
#include <vector>

namespace corvanta_fuzz {

// The code points of well-formed UTF-8 (shortest forms, no surrogates, at most U+10FFFF);
// false when the bytes are not that.
inline bool ReadUtf8(std::string_view text, std::vector<char32_t>* codePoints = nullptr) {
  std::size_t i = 0;
  while (i < text.size()) {
    auto const at = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char const lead = at(i);
    std::size_t length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
      length = 1;
      value = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2;
      value = lead & 0x1F;
      minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      value = lead & 0x0F;
      minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      value = lead & 0x07;
      minimum = 0x10000;
    } else {
      return false;
    }
    if (text.size() - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((at(i + k) & 0xC0) != 0x80) return false;
      value = (value << 6) | (at(i + k) & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    if (codePoints) codePoints->push_back(value);
    i += length;
  }
  return true;
}

inline bool IsUtf8(std::string_view text) { return ReadUtf8(text); }

}  // namespace corvanta_fuzz
