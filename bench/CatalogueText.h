#pragma once
// The catalogue that the benchmarks load: the same text in every run, laid out as the
// catalogue server sends it (one key per line), with accented and East Asian words, escaped
// quotes and line breaks, and one entry in twenty without author or icon.

#include <cstddef>
#include <cstdint>
#include <string>

namespace corvanta_bench {

// A deterministic generator (xorshift64*), so that every run measures the same bytes.
class Random {
 public:
  explicit Random(std::uint64_t seed = 0x9E3779B97F4A7C15ULL) : m_state(seed) {}
  std::uint64_t Next() noexcept {
    m_state ^= m_state >> 12;
    m_state ^= m_state << 25;
    m_state ^= m_state >> 27;
    return m_state * 0x2545F4914F6CDD1DULL;
  }
  std::size_t Below(std::size_t bound) noexcept { return static_cast<std::size_t>(Next() % bound); }
  bool OneIn(std::size_t n) noexcept { return Below(n) == 0; }

 private:
  std::uint64_t m_state;
};

std::string Decimal(std::int64_t value);

// A JSON list of `count` catalogue entries (about 600 bytes each).
std::string MakeCatalogue(std::size_t count);

}  // namespace corvanta_bench
