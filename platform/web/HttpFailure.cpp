/*
 * Turns what is known about a failed transfer into one hresult_error. DescribeHttpFailure chooses
 * the platform code and the sentence by curl's result code, then refines the choice with the other
 * fields, such as the verification result or whether a status line had arrived. Connection and
 * certificate failures go through helpers of their own, and the two Format functions word the
 * limits that messages quote. No state is kept and the curl handle is not consulted, so the caller
 * must fill in the HttpFailure completely beforehand.
 */
#include "HttpFailure.h"

#include <openssl/x509_vfy.h>

#include <cerrno>

#include "../foundation/Strings.h"
#include "HttpLimits.h"

namespace winrt::impl {

namespace {

// Zero takes the plural as well: 0 gives "0 bytes" and 1 gives "1 byte".
std::string Plural(std::uint64_t count, char const* one, char const* many) {
  return to_hstring(count) + " " + (count == 1 ? one : many);
}

// The cause of a failed connection, in words; libcurl's own when the error is no common one.
std::string ConnectCause(HttpFailure const& failure) {
  // A systemError of 0, when no errno was recorded, matches no case and falls through to curl's
  // words.
  switch (failure.systemError) {
    case ECONNREFUSED:
      return "connection refused";
    case ETIMEDOUT:
      return "the connection attempt timed out";
    case ENETUNREACH:
      return "the network is unreachable";
    case EHOSTUNREACH:
      return "the host is unreachable";
    case ECONNRESET:
      return "the connection was reset";
    default:
      // The detail is specific to this transfer. The general text for the code stands in when it
      // is empty, so the message does not end at the colon.
      return failure.detail.empty() ? std::string(curl_easy_strerror(failure.code)) : failure.detail;
  }
}

std::string WithDetail(std::string message, HttpFailure const& failure) {
  // Without a detail the message stays as it is, rather than gaining an empty "()".
  if (!failure.detail.empty()) message += " (" + failure.detail + ")";
  return message;
}

hresult_error CertificateFailure(HttpFailure const& failure) {
  auto const& origin = failure.origin;
  switch (failure.verifyResult) {
    // X509_V_OK arrives here only with CURLE_PEER_FAILED_VERIFICATION, because the
    // CURLE_SSL_CONNECT_ERROR branch filters it out. The chain then passed while curl still
    // refused the peer, which is reported as a name mismatch.
    case X509_V_OK:
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
      return hresult_error(WININET_E_SEC_CERT_CN_INVALID, "the certificate of " + origin +
                                                              " does not match the host name \"" + failure.host +
                                                              "\": it was made for another server");
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID:
      return hresult_error(WININET_E_SEC_CERT_DATE_INVALID,
                           "the certificate of " + origin + " is not valid at this time (" +
                               X509_verify_cert_error_string(failure.verifyResult) + "); check the clock");
    // Every other verdict ends here, an unknown issuer or a self-signed certificate among them;
    // OpenSSL's phrase in the parentheses tells them apart.
    default:
      return hresult_error(WININET_E_INVALID_CA,
                           "the certificate of " + origin + " is not trusted (" +
                               X509_verify_cert_error_string(failure.verifyResult) +
                               "); its certificate authority must be in the system's store, SSL_CERT_FILE or "
                               "SSL_CERT_DIR");
  }
}

}  // namespace

std::string FormatDuration(std::chrono::milliseconds duration) {
  // A negative duration is clamped to 0, since the cast to unsigned would turn it into an enormous
  // number.
  auto const ms = static_cast<std::uint64_t>(duration.count() < 0 ? 0 : duration.count());
  // Seconds are used only when nothing is lost: 100000 ms gives "100 seconds", while 1500 ms
  // leaves a remainder of 500 and gives "1500 milliseconds".
  if (ms % 1000 == 0) return Plural(ms / 1000, "second", "seconds");
  return Plural(ms, "millisecond", "milliseconds");
}

std::string FormatSize(std::uint64_t bytes) {
  constexpr std::uint64_t kKiB = 1024;
  constexpr std::uint64_t kMiB = kKiB * 1024;
  // The largest unit that divides exactly wins, so no size is rounded: 268435456 gives "256 MiB",
  // 1572864 gives "1536 KiB" and 1536 gives "1536 bytes". Zero divides by everything and is
  // excluded to read "0 bytes".
  if (bytes != 0 && bytes % kMiB == 0) return to_hstring(bytes / kMiB) + " MiB";
  if (bytes != 0 && bytes % kKiB == 0) return to_hstring(bytes / kKiB) + " KiB";
  return Plural(bytes, "byte", "bytes");
}

hresult_error DescribeHttpFailure(HttpFailure const& failure) {
  auto const& origin = failure.origin;
  switch (failure.code) {
    case CURLE_COULDNT_RESOLVE_HOST:
      return hresult_error(WININET_E_NAME_NOT_RESOLVED,
                           "could not resolve host " + failure.host + ": check the server's name and the network");
    case CURLE_COULDNT_CONNECT:
      return hresult_error(WININET_E_CANNOT_CONNECT, "could not connect to " + origin + ": " + ConnectCause(failure));
    case CURLE_OPERATION_TIMEDOUT:
      // The limit covers the whole exchange, so the code alone cannot tell a silent server from
      // one whose reply was too slow; the status line decides.
      if (failure.replyStarted) {
        return hresult_error(WININET_E_TIMEOUT, "the reply from " + origin + " did not arrive in full within " +
                                                    FormatDuration(failure.timeLimit));
      }
      return hresult_error(WININET_E_TIMEOUT,
                           "no reply from " + origin + " within " + FormatDuration(failure.timeLimit));
    case CURLE_PEER_FAILED_VERIFICATION:
      return CertificateFailure(failure);
    case CURLE_SSL_CONNECT_ERROR:
      // A handshake that failed on the certificate is a certificate failure, whichever
      // code libcurl gave it.
      if (failure.verifyResult != X509_V_OK) return CertificateFailure(failure);
      // With no certificate verdict to report, curl's detail is the only clue to why the handshake
      // broke.
      return hresult_error(WININET_E_CANNOT_CONNECT,
                           WithDetail("could not set up a secure connection to " + origin, failure));
    case CURLE_SSL_CACERT_BADFILE:
      return hresult_error(
          WININET_E_INVALID_CA,
          WithDetail("could not read the trusted certificate authorities to check " + origin, failure));
    // The code itself implies that a reply had begun, for example 600 bytes received of a declared
    // 1000, so replyStarted is not consulted as it is for CURLE_RECV_ERROR.
    case CURLE_PARTIAL_FILE:
      return hresult_error(WININET_E_CONNECTION_ABORTED,
                           "the connection to " + origin + " was broken off before the whole reply arrived");
    case CURLE_GOT_NOTHING:
      return hresult_error(WININET_E_CONNECTION_ABORTED, "the connection to " + origin + " was closed without a reply");
    case CURLE_RECV_ERROR:
      if (failure.replyStarted) {
        return hresult_error(
            WININET_E_CONNECTION_RESET,
            WithDetail("the connection to " + origin + " was broken off before the whole reply arrived", failure));
      }
      return hresult_error(
          WININET_E_CONNECTION_RESET,
          WithDetail("the connection to " + origin + " was broken off before a reply arrived", failure));
    case CURLE_SEND_ERROR:
      return hresult_error(
          WININET_E_CONNECTION_RESET,
          WithDetail("the connection to " + origin + " was broken off while the request was sent", failure));
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
      return hresult_error(WININET_E_INVALID_SERVER_RESPONSE,
                           WithDetail("the reply from " + origin + " is not valid HTTP", failure));
    case CURLE_TOO_MANY_REDIRECTS:
      // The same constant sets CURLOPT_MAXREDIRS in HttpClient, which keeps the number in the
      // message equal to the one enforced: with 5, the sixth redirect fails.
      return hresult_error(WININET_E_REDIRECT_FAILED, "the reply from " + origin + " redirects more than " +
                                                          Plural(kHttpMaxRedirects, "time", "times") +
                                                          " in a row (a redirect loop?)");
    case CURLE_UNSUPPORTED_PROTOCOL:
      // A Location in the last reply means that a redirect target was refused. Without one, the
      // scheme of the request's own address was at fault.
      if (!failure.location.empty()) {
        return hresult_error(WININET_E_REDIRECT_FAILED, "the reply from " + origin + " redirects to " +
                                                            failure.location +
                                                            ", which is not an https address: only https is followed");
      }
      return hresult_error(WININET_E_UNRECOGNIZED_SCHEME,
                           WithDetail("the request to " + origin + " uses a scheme other than https", failure));
    case CURLE_WRITE_ERROR:
    case CURLE_OUT_OF_MEMORY:
      // OnBody and OnHeader can only make curl stop with a write error, so the flags they set
      // carry the real reason. The size quoted is the request's own limit, taken from its
      // settings, not kHttpBodySizeLimit.
      if (failure.bodyTooLarge) {
        return hresult_error(ERROR_FILE_TOO_LARGE_HRESULT,
                             "the reply from " + origin + " is larger than " + FormatSize(failure.bodySizeLimit));
      }
      if (failure.outOfMemory || failure.code == CURLE_OUT_OF_MEMORY) {
        return hresult_error(E_OUTOFMEMORY, "out of memory while the reply from " + origin + " arrived");
      }
      // A write error with neither flag set has no known cause here and gets the general message
      // below.
      break;
    default:
      break;
  }
  // Codes without a case of their own still name the server and give curl's explanation, under the
  // unspecific E_FAIL.
  return hresult_error(E_FAIL,
                       "the request to " + origin + " failed: " +
                           (failure.detail.empty() ? std::string(curl_easy_strerror(failure.code)) : failure.detail));
}

}  // namespace winrt::impl
