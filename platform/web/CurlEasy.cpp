/*
 * Wraps a libcurl easy handle so that failures become exceptions: the private constructor rejects
 * a null handle, whether from a new handle or from Duplicate, and Check turns a refused option
 * into an error with its number and libcurl's text.
 */
#include "CurlEasy.h"

#include <string>

#include "../foundation/HresultError.h"
#include "../foundation/Strings.h"

namespace winrt::impl {

CurlEasy::CurlEasy() : CurlEasy(curl_easy_init()) {}

CurlEasy::CurlEasy(CURL* handle) : m_handle(handle) {
  if (!m_handle) throw hresult_error(E_OUTOFMEMORY, "could not make an HTTP request handle: out of memory");
}

CurlEasy::~CurlEasy() { Reset(); }

void CurlEasy::Reset() noexcept {
  // The member is nulled as the handle is given up, so a second Reset, or the destructor after
  // one, does nothing.
  if (m_handle) curl_easy_cleanup(std::exchange(m_handle, nullptr));
}

CurlEasy CurlEasy::Duplicate() const { return CurlEasy(curl_easy_duphandle(m_handle)); }

void CurlEasy::Check(CURLcode code, CURLoption option) {
  if (code == CURLE_OK) return;
  throw hresult_error(E_UNEXPECTED, "the HTTP library refused option " + to_hstring(static_cast<int>(option)) + ": " +
                                        curl_easy_strerror(code));
}

}  // namespace winrt::impl
