#pragma once
// Checks that a statement fails with an hresult_error of the expected code whose message
// names what went wrong: both halves of what the platform promises about an error.

#include <gtest/gtest.h>

#include <exception>
#include <string>
#include <string_view>

#include "platform/foundation/HresultError.h"

namespace corvanta_test {

template <class F>
::testing::AssertionResult ThrowsHresult(F&& statement, winrt::hresult code, std::string_view messagePart) {
  try {
    statement();
  } catch (winrt::hresult_error const& e) {
    if (e.code() != code) {
      return ::testing::AssertionFailure() << "threw " << winrt::FormatHresult(e.code()) << " (\"" << e.message()
                                           << "\"), expected " << winrt::FormatHresult(code);
    }
    if (e.message().find(messagePart) == std::string::npos) {
      return ::testing::AssertionFailure() << "threw " << winrt::FormatHresult(code) << " with message \""
                                           << e.message() << "\", which does not contain \"" << messagePart << "\"";
    }
    return ::testing::AssertionSuccess();
  } catch (std::exception const& e) {
    return ::testing::AssertionFailure() << "threw a non-hresult exception: " << e.what();
  } catch (...) {
    return ::testing::AssertionFailure() << "threw something that is not an exception";
  }
  return ::testing::AssertionFailure() << "threw nothing, expected " << winrt::FormatHresult(code);
}

}  // namespace corvanta_test

// EXPECT_THROW_HRESULT(statement, code, "part of the message")
#define EXPECT_THROW_HRESULT(statement, code, messagePart) \
  EXPECT_TRUE(::corvanta_test::ThrowsHresult([&] { statement; }, (code), (messagePart)))
#define ASSERT_THROW_HRESULT(statement, code, messagePart) \
  ASSERT_TRUE(::corvanta_test::ThrowsHresult([&] { statement; }, (code), (messagePart)))
