#pragma once
// CurlEasy: owns one libcurl easy handle and cleans it up on every path.

#include <curl/curl.h>

#include <utility>

namespace winrt::impl {

class CurlEasy {
 public:
  // A new handle; throws E_OUTOFMEMORY when libcurl cannot make one.
  CurlEasy();
  CurlEasy(CurlEasy&& other) noexcept : m_handle(std::exchange(other.m_handle, nullptr)) {}
  CurlEasy& operator=(CurlEasy&& other) noexcept {
    std::swap(m_handle, other.m_handle);
    return *this;
  }
  CurlEasy(CurlEasy const&) = delete;
  CurlEasy& operator=(CurlEasy const&) = delete;
  ~CurlEasy();

  // A handle with the same options set (callbacks and their data included).
  CurlEasy Duplicate() const;
  CURL* Get() const noexcept { return m_handle; }
  // Cleans the handle up now; Get() is null afterwards.
  void Reset() noexcept;

  // Sets an option that must take: an option libcurl refuses fails with E_UNEXPECTED.
  template <class T>
  void Set(CURLoption option, T value) const {
    Check(curl_easy_setopt(m_handle, option, value), option);
  }

 private:
  explicit CurlEasy(CURL* handle);
  static void Check(CURLcode code, CURLoption option);

  CURL* m_handle = nullptr;
};

}  // namespace winrt::impl
