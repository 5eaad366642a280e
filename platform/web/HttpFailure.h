#pragma once
// What a failed exchange means, as the platform reports it: the platform's code for the
// case and a sentence that names the server (host:port) and the cause in words a person
// can act on ("could not connect to localhost:8443: connection refused").

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "../foundation/HresultError.h"

namespace winrt::impl {

struct HttpFailure {
  CURLcode code = CURLE_OK;
  std::string detail;         // libcurl's own words for it
  long verifyResult = 0;      // the X509 verification result
  long systemError = 0;       // errno of the failed connect or read
  std::string origin;         // host:port of the server the failure is about
  std::string host;           // its host alone
  std::string location;       // where the last reply redirected to, if it did
  bool replyStarted = false;  // a status line had arrived
  bool bodyTooLarge = false;
  bool outOfMemory = false;
  std::chrono::milliseconds timeLimit{};
  std::uint64_t bodySizeLimit = 0;
};

hresult_error DescribeHttpFailure(HttpFailure const& failure);

// "100 seconds", "1 second", "250 milliseconds".
std::string FormatDuration(std::chrono::milliseconds duration);
// "256 MiB", "4 KiB", "1000 bytes".
std::string FormatSize(std::uint64_t bytes);

}  // namespace winrt::impl
