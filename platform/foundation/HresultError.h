#pragma once
// hresult_error: every failure the platform reports. It carries a result code and a
// message a person can act on ("could not connect to localhost:8443: connection refused").

#include <exception>
#include <string>
#include <string_view>

#include "Hresult.h"

namespace winrt {

class hresult_error : public std::exception {
 public:
  hresult_error() noexcept : hresult_error(E_FAIL) {}
  explicit hresult_error(hresult code);
  hresult_error(hresult code, hstring message);

  hresult code() const noexcept { return m_code; }
  hstring const& message() const noexcept { return m_message; }
  char const* what() const noexcept override { return m_message.c_str(); }

 private:
  hresult m_code;
  hstring m_message;
};

// The code written as the platform writes it: 0x80004005.
hstring FormatHresult(hresult code);

// A short description of what a code means, for messages ("unspecified failure").
std::string_view DescribeHresult(hresult code);

// Throws hresult_error(code, context + ": " + description) when code is a failure.
void check_hresult(hresult code, std::string_view context = {});

[[noreturn]] void throw_hresult(hresult code, hstring message);

// What an exception means to the platform: the code and message of an hresult_error,
// E_OUTOFMEMORY for bad_alloc, E_FAIL with what() for any other standard exception.
struct ErrorInfo {
  hresult code = S_OK;
  hstring message;
};
ErrorInfo DescribeException(std::exception_ptr const& error) noexcept;

}  // namespace winrt
