#include "HresultError.h"

#include <array>
#include <charconv>
#include <new>

namespace winrt {

namespace {
struct KnownCode {
  hresult code;
  std::string_view text;
};

constexpr std::array kKnownCodes{
    KnownCode{S_OK, "success"},
    KnownCode{E_FAIL, "unspecified failure"},
    KnownCode{E_POINTER, "null object used where an object is needed"},
    KnownCode{E_NOINTERFACE, "invalid cast: the object is not of the requested kind"},
    KnownCode{E_NOTIMPL, "not implemented"},
    KnownCode{E_ABORT, "operation aborted"},
    KnownCode{E_UNEXPECTED, "unexpected failure"},
    KnownCode{E_INVALIDARG, "invalid argument"},
    KnownCode{E_OUTOFMEMORY, "out of memory"},
    KnownCode{E_BOUNDS, "index out of bounds"},
    KnownCode{E_ILLEGAL_METHOD_CALL, "method called at an unexpected time"},
    KnownCode{E_ILLEGAL_STATE_CHANGE, "illegal state change"},
    KnownCode{E_ILLEGAL_DELEGATE_ASSIGNMENT, "a delegate was assigned when not allowed"},
    KnownCode{RPC_E_WRONG_THREAD, "the object belongs to the UI thread and was used from another thread"},
    KnownCode{RPC_E_CHANGED_MODE, "the thread is already initialised in another mode"},
    KnownCode{ERROR_CANCELLED_HRESULT, "the operation was canceled"},
    KnownCode{E_FILE_NOT_FOUND, "file not found"},
    KnownCode{APPMODEL_ERROR_NO_PACKAGE, "the process has no package identity"},
};
}  // namespace

hstring FormatHresult(hresult code) {
  std::array<char, 16> digits{};
  auto const value = static_cast<std::uint32_t>(code);
  auto [end, ec] = std::to_chars(digits.data(), digits.data() + digits.size(), value, 16);
  (void)ec;
  std::string hex(digits.data(), end);
  for (auto& c : hex) {
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  }
  return "0x" + std::string(8 - hex.size(), '0') + hex;
}

std::string_view DescribeHresult(hresult code) {
  for (auto const& known : kKnownCodes) {
    if (known.code == code) return known.text;
  }
  return FAILED(code) ? "failure" : "success";
}

hresult_error::hresult_error(hresult code)
    : m_code(code), m_message(hstring(DescribeHresult(code)) + " (" + FormatHresult(code) + ")") {}

hresult_error::hresult_error(hresult code, hstring message) : m_code(code), m_message(std::move(message)) {}

void check_hresult(hresult code, std::string_view context) {
  if (SUCCEEDED(code)) return;
  hstring message;
  if (!context.empty()) {
    message.append(context);
    message.append(" failed: ");
  }
  message.append(DescribeHresult(code));
  message.append(" (");
  message.append(FormatHresult(code));
  message.append(")");
  throw hresult_error(code, std::move(message));
}

void throw_hresult(hresult code, hstring message) { throw hresult_error(code, std::move(message)); }

ErrorInfo DescribeException(std::exception_ptr const& error) noexcept {
  try {
    if (error) std::rethrow_exception(error);
    return {S_OK, {}};
  } catch (hresult_error const& e) {
    return {e.code(), e.message()};
  } catch (std::bad_alloc const&) {
    return {E_OUTOFMEMORY, hstring(DescribeHresult(E_OUTOFMEMORY))};
  } catch (std::exception const& e) {
    return {E_FAIL, e.what()};
  } catch (...) {
    return {E_FAIL, "unknown error"};
  }
}

}  // namespace winrt
