#pragma once
// Numbers as text, in decimal, never through the locale (the terminal host sets one).

#include <array>
#include <charconv>
#include <concepts>

#include "Hresult.h"

namespace winrt {

template <std::integral T>
hstring to_hstring(T value) {
  std::array<char, 24> digits{};
  auto [end, ec] = std::to_chars(digits.data(), digits.data() + digits.size(), value);
  (void)ec;  // 24 characters hold every 64-bit value
  return hstring(digits.data(), end);
}

}  // namespace winrt
