#pragma once
// Helpers of the JSON reader's tests. FailureOf(decode): the message of the reader's
// failure, so a test compares the whole sentence a person would read; a failure of another
// code or kind, or none, gives a text that says so, which no expected message matches.
// Decimal(n): a number as text, as the reader writes numbers in its messages.
// CaseName: names a table's test by its case's `name`.

#include <gtest/gtest.h>

#include <array>
#include <charconv>
#include <cstdint>
#include <exception>
#include <string>

#include "platform/foundation/HresultError.h"

namespace corvanta_test {

template <class F>
std::string FailureOf(F&& decode) {
  try {
    decode();
  } catch (winrt::hresult_error const& e) {
    if (e.code() != WEB_E_INVALID_JSON_STRING)
      return "(failed with " + winrt::FormatHresult(e.code()) + ") " + e.message();
    return e.message();
  } catch (std::exception const& e) {
    return std::string("(failed with a non-hresult exception) ") + e.what();
  }
  return "(decoded without failing)";
}

inline std::string Decimal(std::int64_t value) {
  std::array<char, 24> digits{};
  return std::string(digits.data(), std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr);
}

struct CaseName {
  template <class Case>
  std::string operator()(testing::TestParamInfo<Case> const& test) const {
    return test.param.name;
  }
};

}  // namespace corvanta_test
