/*
 * Defines the signed result code and the UTF-8 text type the foundation code builds on, the two
 * tests that split codes into success and failure, and the named codes themselves. The top bit of
 * a code marks failure, so its sign alone decides the outcome. HresultError.cpp pairs many of
 * these names with a description; a code it does not list still works but is described only as
 * "failure" or "success".
 */
#pragma once
// The result codes of the platform, as the application and the stand-in use them.
// Values are those of the real platform, so a code shown to a person can be looked up.

#include <cstdint>
#include <string>

namespace winrt {
using hresult = std::int32_t;
using hstring = std::string;  // UTF-8 text
}  // namespace winrt

// Takes the code unsigned because a literal such as 0x80004005 does not fit a signed 32-bit
// number. The cast keeps the bits, so E_FAIL becomes -2147467259, which is what makes the sign
// tests below work.
constexpr winrt::hresult HRESULT_CODE(std::uint32_t value) { return static_cast<winrt::hresult>(value); }
// Zero and all positive values count as success, so S_FALSE passes as well as S_OK. Comparing with
// S_OK instead would turn S_FALSE into a failure.
constexpr bool SUCCEEDED(winrt::hresult hr) { return hr >= 0; }
constexpr bool FAILED(winrt::hresult hr) { return hr < 0; }

inline constexpr winrt::hresult S_OK = 0;
// Being positive, this never makes check_hresult throw. It has no entry in the description table,
// so its text is the generic "success".
inline constexpr winrt::hresult S_FALSE = 1;
inline constexpr winrt::hresult E_FAIL = HRESULT_CODE(0x80004005);
inline constexpr winrt::hresult E_POINTER = HRESULT_CODE(0x80004003);
inline constexpr winrt::hresult E_NOINTERFACE = HRESULT_CODE(0x80004002);
inline constexpr winrt::hresult E_NOTIMPL = HRESULT_CODE(0x80004001);
inline constexpr winrt::hresult E_ABORT = HRESULT_CODE(0x80004004);
inline constexpr winrt::hresult E_UNEXPECTED = HRESULT_CODE(0x8000FFFF);
inline constexpr winrt::hresult E_INVALIDARG = HRESULT_CODE(0x80070057);
inline constexpr winrt::hresult E_OUTOFMEMORY = HRESULT_CODE(0x8007000E);
inline constexpr winrt::hresult E_BOUNDS = HRESULT_CODE(0x8000000B);
inline constexpr winrt::hresult E_ILLEGAL_METHOD_CALL = HRESULT_CODE(0x8000000E);
inline constexpr winrt::hresult E_ILLEGAL_STATE_CHANGE = HRESULT_CODE(0x8000000D);
inline constexpr winrt::hresult E_ILLEGAL_DELEGATE_ASSIGNMENT = HRESULT_CODE(0x80000018);
inline constexpr winrt::hresult RPC_E_WRONG_THREAD = HRESULT_CODE(0x8001010E);
inline constexpr winrt::hresult RPC_E_CHANGED_MODE = HRESULT_CODE(0x80010106);
inline constexpr winrt::hresult RPC_E_DISCONNECTED = HRESULT_CODE(0x80010108);
// Codes of the form 0x8007xxxx carry a Win32 error number in their low 16 bits: 0x04C7 is 1223.
// The plain number 1223 is positive and would pass SUCCEEDED, so the two forms must not be mixed.
inline constexpr winrt::hresult ERROR_CANCELLED_HRESULT = HRESULT_CODE(0x800704C7);
inline constexpr winrt::hresult E_FILE_NOT_FOUND = HRESULT_CODE(0x80070002);
// Not in the description table: a message built from this code alone reads "failure (0x83750002)".
inline constexpr winrt::hresult WEB_E_INVALID_XML = HRESULT_CODE(0x83750002);
inline constexpr winrt::hresult APPMODEL_ERROR_NO_PACKAGE = HRESULT_CODE(0x80073D54);
// Also without a table entry, so an error raised with it should bring its own message to say more
// than "failure".
inline constexpr winrt::hresult E_XAMLPARSEFAILED = HRESULT_CODE(0x802B000A);
inline constexpr winrt::hresult WEB_E_INVALID_JSON_STRING = HRESULT_CODE(0x83750008);
inline constexpr winrt::hresult RO_E_CLOSED = HRESULT_CODE(0x80000013);
inline constexpr winrt::hresult ERROR_FILE_TOO_LARGE_HRESULT = HRESULT_CODE(0x800700DF);
inline constexpr winrt::hresult ERROR_NO_UNICODE_TRANSLATION_HRESULT = HRESULT_CODE(0x80070459);
// The WinINet codes follow the same 0x8007 pattern: 0x2EE2 is 12002, the WinINet number for a
// timeout.
inline constexpr winrt::hresult WININET_E_TIMEOUT = HRESULT_CODE(0x80072EE2);
inline constexpr winrt::hresult WININET_E_UNRECOGNIZED_SCHEME = HRESULT_CODE(0x80072EE6);
inline constexpr winrt::hresult WININET_E_NAME_NOT_RESOLVED = HRESULT_CODE(0x80072EE7);
inline constexpr winrt::hresult WININET_E_CANNOT_CONNECT = HRESULT_CODE(0x80072EFD);
inline constexpr winrt::hresult WININET_E_CONNECTION_ABORTED = HRESULT_CODE(0x80072EFE);
inline constexpr winrt::hresult WININET_E_CONNECTION_RESET = HRESULT_CODE(0x80072EFF);
inline constexpr winrt::hresult WININET_E_SEC_CERT_DATE_INVALID = HRESULT_CODE(0x80072F05);
inline constexpr winrt::hresult WININET_E_SEC_CERT_CN_INVALID = HRESULT_CODE(0x80072F06);
inline constexpr winrt::hresult WININET_E_INVALID_CA = HRESULT_CODE(0x80072F0D);
inline constexpr winrt::hresult WININET_E_INVALID_SERVER_RESPONSE = HRESULT_CODE(0x80072F78);
inline constexpr winrt::hresult WININET_E_REDIRECT_FAILED = HRESULT_CODE(0x80072F7C);

// The package manager's refusals, as the platform reports them in a DeploymentResult.
inline constexpr winrt::hresult ERROR_INSTALL_OPEN_PACKAGE_FAILED = HRESULT_CODE(0x80073CF0);
// A code added to this group also needs an entry in kKnownCodes if its messages are to say more
// than "failure".
inline constexpr winrt::hresult ERROR_INSTALL_INVALID_PACKAGE = HRESULT_CODE(0x80073CF2);
inline constexpr winrt::hresult ERROR_INSTALL_OUT_OF_DISK_SPACE = HRESULT_CODE(0x80073CF4);
inline constexpr winrt::hresult ERROR_INSTALL_NETWORK_FAILURE = HRESULT_CODE(0x80073CF5);
inline constexpr winrt::hresult ERROR_INSTALL_FAILED = HRESULT_CODE(0x80073CF9);
inline constexpr winrt::hresult ERROR_PACKAGE_ALREADY_EXISTS = HRESULT_CODE(0x80073CFB);
inline constexpr winrt::hresult ERROR_INSTALL_PACKAGE_DOWNGRADE = HRESULT_CODE(0x80073D06);
inline constexpr winrt::hresult TRUST_E_NOSIGNATURE = HRESULT_CODE(0x800B0100);
inline constexpr winrt::hresult CERT_E_UNTRUSTEDROOT = HRESULT_CODE(0x800B0109);
inline constexpr winrt::hresult APPX_E_INVALID_MANIFEST = HRESULT_CODE(0x80080204);
inline constexpr winrt::hresult APPX_E_BLOCK_HASH_INVALID = HRESULT_CODE(0x80080207);
