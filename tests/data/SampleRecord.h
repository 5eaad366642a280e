#pragma once
// A record with the catalogue record's field shapes: whole numbers and texts that may be
// absent. Two fields have defaults that are neither zero nor absent, so a key the reader
// skipped shows. SampleValues is its fields as a plain value, to compare and print.

#include <array>
#include <charconv>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "platform/data/Record.h"

namespace corvanta_test {

class SampleRecord final : public winrt::impl::Record<SampleRecord> {
 public:
  std::int32_t id = 0;
  std::optional<winrt::hstring> name;
  std::int32_t count = 7;
  std::optional<winrt::hstring> note{"none"};

  static constexpr std::array Fields{
      winrt::impl::Field<SampleRecord>{"id", &SampleRecord::id},
      winrt::impl::Field<SampleRecord>{"name", &SampleRecord::name},
      winrt::impl::Field<SampleRecord>{"count", &SampleRecord::count},
      winrt::impl::Field<SampleRecord>{"note", &SampleRecord::note},
  };
};

struct SampleValues {
  std::int32_t id = 0;
  std::optional<winrt::hstring> name;
  std::int32_t count = 7;
  std::optional<winrt::hstring> note{"none"};

  friend bool operator==(SampleValues const&, SampleValues const&) = default;
  friend std::ostream& operator<<(std::ostream& out, SampleValues const& v) {
    auto const text = [&](std::optional<winrt::hstring> const& t) -> std::ostream& {
      return t ? out << '"' << *t << '"' : out << "absent";
    };
    auto const number = [](std::int32_t n) {
      std::array<char, 12> digits{};
      return std::string(digits.data(), std::to_chars(digits.data(), digits.data() + digits.size(), n).ptr);
    };
    out << "{id " << number(v.id) << ", name ";
    text(v.name) << ", count " << number(v.count) << ", note ";
    return text(v.note) << "}";
  }
};

inline SampleValues ValuesOf(SampleRecord const& record) { return {record.id, record.name, record.count, record.note}; }

}  // namespace corvanta_test
