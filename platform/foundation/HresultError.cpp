/*
 * Turns result codes into text and exceptions, and turns exceptions back into codes. Descriptions
 * come from one table; a message built here from a code has its hexadecimal form appended, while a
 * message the caller supplies is kept as it is. DescribeException goes the other way and reduces
 * an exception of unknown type to a code and a message, which is what the unhandled-error route
 * passes on.
 */
#include "HresultError.h"

#include <array>
#include <charconv>
#include <new>

namespace winrt {

namespace {
// The text is only a view, and DescribeHresult hands it out as it is, so an entry must point at a
// string literal or other storage that lasts as long as the program.
struct KnownCode {
  hresult code;
  std::string_view text;
};

// Searched from the front, so the first entry for a code wins. The array's type and size are
// deduced from the entries, which is why each one spells out KnownCode.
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
    KnownCode{RPC_E_DISCONNECTED, "the object it belongs to has gone away"},
    KnownCode{ERROR_CANCELLED_HRESULT, "the operation was canceled"},
    KnownCode{E_FILE_NOT_FOUND, "file not found"},
    KnownCode{APPMODEL_ERROR_NO_PACKAGE, "the process has no package identity"},
    KnownCode{RO_E_CLOSED, "the object has been closed"},
    KnownCode{ERROR_FILE_TOO_LARGE_HRESULT, "the size exceeds the limit allowed"},
    KnownCode{ERROR_NO_UNICODE_TRANSLATION_HRESULT, "no mapping to Unicode exists for the text's character set"},
    KnownCode{WININET_E_TIMEOUT, "the operation timed out"},
    KnownCode{WININET_E_UNRECOGNIZED_SCHEME, "the URL scheme is not supported"},
    KnownCode{WININET_E_NAME_NOT_RESOLVED, "the server name could not be resolved"},
    KnownCode{WININET_E_CANNOT_CONNECT, "a connection with the server could not be established"},
    KnownCode{WININET_E_CONNECTION_ABORTED, "the connection with the server was terminated abnormally"},
    KnownCode{WININET_E_CONNECTION_RESET, "the connection with the server was reset"},
    KnownCode{WININET_E_SEC_CERT_DATE_INVALID, "the server's certificate has expired or is not yet valid"},
    KnownCode{WININET_E_SEC_CERT_CN_INVALID, "the server's certificate does not match the host name"},
    KnownCode{WININET_E_INVALID_CA, "the server's certificate is not issued by a trusted authority"},
    KnownCode{WININET_E_INVALID_SERVER_RESPONSE, "the server's reply could not be understood"},
    KnownCode{WININET_E_REDIRECT_FAILED, "the redirection failed"},
    KnownCode{WEB_E_INVALID_JSON_STRING, "the JSON text is not valid"},
    KnownCode{ERROR_INSTALL_OPEN_PACKAGE_FAILED, "the package could not be opened"},
    KnownCode{ERROR_INSTALL_INVALID_PACKAGE, "the package data is invalid"},
    KnownCode{ERROR_INSTALL_OUT_OF_DISK_SPACE, "there is not enough disk space to install the package"},
    KnownCode{ERROR_INSTALL_NETWORK_FAILURE, "the package could not be downloaded"},
    KnownCode{ERROR_INSTALL_FAILED, "the package could not be installed"},
    KnownCode{ERROR_PACKAGE_ALREADY_EXISTS, "the same version of the package is installed with other contents"},
    KnownCode{ERROR_INSTALL_PACKAGE_DOWNGRADE, "a higher version of the package is installed"},
    KnownCode{TRUST_E_NOSIGNATURE, "the package has no signature"},
    KnownCode{CERT_E_UNTRUSTEDROOT, "the package's publisher certificate is not trusted"},
    KnownCode{APPX_E_INVALID_MANIFEST, "the package manifest is not valid"},
    KnownCode{APPX_E_BLOCK_HASH_INVALID, "a file of the package does not match its digest"},
};
}  // namespace

// The result has ten characters whatever the code: E_BOUNDS gives 0x8000000B and S_FALSE gives
// 0x00000001.
hstring FormatHresult(hresult code) {
  std::array<char, 16> digits{};
  // Made unsigned first, because to_chars writes a negative number with a minus sign: E_FAIL would
  // come out as -7fffbffb.
  auto const value = static_cast<std::uint32_t>(code);
  // A 32-bit value has at most 8 hexadecimal digits, so the 16 characters cannot run out and the
  // error result can be ignored.
  auto [end, ec] = std::to_chars(digits.data(), digits.data() + digits.size(), value, 16);
  (void)ec;
  std::string hex(digits.data(), end);
  for (auto& c : hex) {
    // to_chars writes the digits a to f in lower case.
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  }
  // The subtraction cannot wrap: hex holds 1 to 8 digits, since even zero is written as one.
  return "0x" + std::string(8 - hex.size(), '0') + hex;
}

// A code missing from the table is described by its sign, so the result is never empty. The view
// refers to static text and stays valid after the call.
std::string_view DescribeHresult(hresult code) {
  for (auto const& known : kKnownCodes) {
    if (known.code == code) return known.text;
  }
  return FAILED(code) ? "failure" : "success";
}

// For E_FAIL the message is "unspecified failure (0x80004005)".
hresult_error::hresult_error(hresult code)
    : m_code(code), m_message(hstring(DescribeHresult(code)) + " (" + FormatHresult(code) + ")") {}

// The message is stored unchanged; the code is not added to it, so a caller who wants it shown
// must include it.
hresult_error::hresult_error(hresult code, hstring message) : m_code(code), m_message(std::move(message)) {}

// With E_BOUNDS and the context "GetAt" the message is "GetAt failed: index out of bounds
// (0x8000000B)". Without a context it starts at the description.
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

// An exception_ptr does not reveal its type, so the error is thrown again here and sorted by the
// handlers. A null pointer means no error and gives S_OK with an empty message.
ErrorInfo DescribeException(std::exception_ptr const& error) noexcept {
  try {
    if (error) std::rethrow_exception(error);
    return {S_OK, {}};
  } catch (hresult_error const& e) {
    // This handler and the one for bad_alloc must stay ahead of the std::exception one: both types
    // derive from it, and their own codes would be lost as E_FAIL.
    return {e.code(), e.message()};
  } catch (std::bad_alloc const&) {
    return {E_OUTOFMEMORY, hstring(DescribeHresult(E_OUTOFMEMORY))};
  } catch (std::exception const& e) {
    return {E_FAIL, e.what()};
  } catch (...) {
    // Reached by thrown values that are not standard exceptions, such as an int.
    return {E_FAIL, "unknown error"};
  }
}

}  // namespace winrt
