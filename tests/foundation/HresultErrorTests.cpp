/*
 * Follows an error code from number to text and from exception back to code. FormatHresult writes
 * the hexadecimal form that also appears in messages, check_hresult turns failure codes into
 * hresult_error, and DescribeException reduces an exception_ptr to a code and a message. Two
 * tables of cases drive the formatting and describing tests; the rest state their values in place.
 */
#include "platform/foundation/HresultError.h"

#include <gtest/gtest.h>

#include <new>
#include <ostream>
#include <stdexcept>
#include <string>

#include "support/HresultAssert.h"

namespace winrt {
namespace {

struct FormatCase {
  hresult code;
  char const* text;
  // gtest finds this by argument-dependent lookup and prints the expected text instead of the
  // bytes of the struct.
  friend void PrintTo(FormatCase const& c, std::ostream* os) { *os << c.text; }
};

class FormatHresultTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatHresultTest, WritesEightUpperCaseHexDigits) { EXPECT_EQ(FormatHresult(GetParam().code), GetParam().text); }

// The small codes need zero padding to eight digits, as in 1 becoming 0x00000001, and the large
// ones have the top bit set, so they must not be printed as negative numbers.
INSTANTIATE_TEST_SUITE_P(Codes, FormatHresultTest,
                         ::testing::Values(FormatCase{RPC_E_WRONG_THREAD, "0x8001010E"},
                                           FormatCase{E_FAIL, "0x80004005"}, FormatCase{S_OK, "0x00000000"},
                                           FormatCase{S_FALSE, "0x00000001"},
                                           FormatCase{HRESULT_CODE(0x0000ABCD), "0x0000ABCD"},
                                           FormatCase{HRESULT_CODE(0xFFFFFFFF), "0xFFFFFFFF"}));

TEST(HresultErrorTest, KeepsCodeAndMessage) {
  hresult_error error(E_INVALIDARG, "the list has no entry 7");
  EXPECT_EQ(error.code(), E_INVALIDARG);
  EXPECT_EQ(error.message(), "the list has no entry 7");
  EXPECT_STREQ(error.what(), "the list has no entry 7");
}

TEST(HresultErrorTest, WithoutMessageDescribesTheCodeAndShowsIt) {
  hresult_error error(RPC_E_WRONG_THREAD);
  EXPECT_EQ(error.code(), RPC_E_WRONG_THREAD);
  // Looks for fragments only, so the rest of the description may change without breaking the test.
  EXPECT_NE(error.message().find("UI thread"), std::string::npos) << error.message();
  EXPECT_NE(error.message().find("0x8001010E"), std::string::npos) << error.message();

  hresult_error unknown(HRESULT_CODE(0x80ABCDEF));
  EXPECT_NE(unknown.message().find("0x80ABCDEF"), std::string::npos) << unknown.message();

  EXPECT_EQ(hresult_error().code(), E_FAIL);
}

TEST(CheckHresultTest, SuccessCodesDoNotThrow) {
  EXPECT_NO_THROW(check_hresult(S_OK, "Opening the package"));
  // S_FALSE is 1, so success cannot be tested as equality with zero; an HRESULT fails when its top
  // bit is set.
  EXPECT_NO_THROW(check_hresult(S_FALSE, "Opening the package"));
}

TEST(CheckHresultTest, FailureThrowsItsCodeWithContextDescriptionAndHex) {
  EXPECT_THROW_HRESULT(check_hresult(HRESULT_CODE(0x80070005), "Opening the package store"), HRESULT_CODE(0x80070005),
                       "Opening the package store");
  // The assertion above passes with the context alone, so the message is caught here to compare it
  // whole: context, description, then the code in hexadecimal.
  try {
    check_hresult(E_BOUNDS, "Reading entry 12");
    // Without this the test would pass if nothing were thrown, since the checks sit in the catch
    // block.
    FAIL() << "check_hresult did not throw";
  } catch (hresult_error const& e) {
    EXPECT_EQ(e.code(), E_BOUNDS);
    EXPECT_EQ(e.message(), "Reading entry 12 failed: index out of bounds (0x8000000B)");
  }
}

TEST(CheckHresultTest, WithoutContextGivesTheDescriptionAlone) {
  EXPECT_THROW_HRESULT(check_hresult(E_INVALIDARG), E_INVALIDARG, "invalid argument (0x80070057)");
  try {
    check_hresult(E_INVALIDARG);
  } catch (hresult_error const& e) {
    EXPECT_EQ(e.message(), "invalid argument (0x80070057)");
  }
}

TEST(ThrowHresultTest, ThrowsCodeAndMessage) {
  EXPECT_THROW_HRESULT(throw_hresult(E_POINTER, "the record is null"), E_POINTER, "the record is null");
}

struct DescribeCase {
  char const* name;
  // A plain function pointer, to which the table's lambdas convert because they capture nothing.
  // The exception is made when the test runs, not when the table is built.
  std::exception_ptr (*make)();
  hresult code;
  char const* message;
  friend void PrintTo(DescribeCase const& c, std::ostream* os) { *os << c.name; }
};

class DescribeExceptionTest : public ::testing::TestWithParam<DescribeCase> {};

TEST_P(DescribeExceptionTest, GivesCodeAndMessage) {
  auto info = DescribeException(GetParam().make());
  // Compares the codes as text so that a mismatch is reported in hexadecimal.
  EXPECT_EQ(FormatHresult(info.code), FormatHresult(GetParam().code));
  EXPECT_EQ(info.message, GetParam().message);
}

// An exception without a code of its own gets E_FAIL, except bad_alloc, which has a matching code.
// A thrown int has no message to read, and a null exception_ptr counts as success. The names
// become test names, so they must be unique and free of punctuation.
INSTANTIATE_TEST_SUITE_P(
    Kinds, DescribeExceptionTest,
    ::testing::Values(
        DescribeCase{"HresultError",
                     [] { return std::make_exception_ptr(hresult_error(E_BOUNDS, "no entry 3 in a list of 2")); },
                     E_BOUNDS, "no entry 3 in a list of 2"},
        DescribeCase{"BadAlloc", [] { return std::make_exception_ptr(std::bad_alloc()); }, E_OUTOFMEMORY,
                     "out of memory"},
        DescribeCase{"RuntimeError", [] { return std::make_exception_ptr(std::runtime_error("disk full")); }, E_FAIL,
                     "disk full"},
        DescribeCase{"NonStandardThrow", [] { return std::make_exception_ptr(42); }, E_FAIL, "unknown error"},
        DescribeCase{"Nothing", [] { return std::exception_ptr(); }, S_OK, ""}),
    [](auto const& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace winrt
