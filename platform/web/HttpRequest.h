#pragma once
// HttpRequest: one GET exchange, from the first byte sent to the last byte of the reply,
// run on a request thread (see HttpRuntime.h). Everything it needs is fixed when it is
// made, on the caller's thread: the address, the test settings, the extra certificate
// authorities named by SSL_CERT_FILE and SSL_CERT_DIR. It finishes its operation once,
// after it has released its handles: Completed with the reply (whatever its status),
// Error with the platform's code and a message that names the server and the cause, or
// Canceled when it was aborted.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "../foundation/AsyncInfo.h"
#include "../foundation/Uri.h"
#include "CurlEasy.h"
#include "HttpProgress.h"
#include "HttpResponseMessage.h"

namespace winrt::impl {

using HttpOperation = Windows::Foundation::IAsyncOperationWithProgress<Windows::Web::Http::HttpResponseMessage,
                                                                       Windows::Web::Http::HttpProgress>;
using HttpOperationState = HttpOperation::implementation_type;

class HttpRequest {
 public:
  // `handle` carries the client's options; the request adds its own.
  HttpRequest(CurlEasy handle, Windows::Foundation::Uri const& uri, std::shared_ptr<HttpOperationState> state);
  HttpRequest(HttpRequest const&) = delete;
  HttpRequest& operator=(HttpRequest const&) = delete;
  ~HttpRequest();

  // The exchange; then finishes the operation. Called once, on the request's thread.
  void Run() noexcept;
  // Stops the exchange as soon as its thread notices (at once when it waits on the
  // network); the operation ends as Canceled. Any thread, any time, more than once.
  void Abort() noexcept;
  bool IsFinished() const noexcept { return m_finished.load(); }

  // The registry's number for this request's thread.
  std::uint64_t m_threadKey = 0;

 private:
  struct Reply;

  Windows::Web::Http::HttpResponseMessage Exchange();
  [[noreturn]] void ThrowFailure(CURLcode code);
  void ReleaseHandles() noexcept;

  static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* self) noexcept;
  static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* self) noexcept;
  static int OnProgress(void* self, curl_off_t downloadTotal, curl_off_t downloadNow, curl_off_t uploadTotal,
                        curl_off_t uploadNow) noexcept;
  static CURLcode OnSslContext(CURL* handle, void* sslContext, void* self) noexcept;

  std::shared_ptr<HttpOperationState> m_state;  // let go once finished: it holds the reply
  std::string const m_url;
  std::string const m_origin;  // host:port, for messages
  std::chrono::milliseconds m_timeLimit{};
  std::uint64_t m_bodySizeLimit = 0;
  std::string m_certFile;  // SSL_CERT_FILE when the request was made
  std::string m_certDir;   // SSL_CERT_DIR when the request was made

  std::mutex m_handlesMutex;  // Abort may wake the transfer while Run releases it
  CurlEasy m_easy;
  CURLM* m_multi = nullptr;
  curl_slist* m_connectTo = nullptr;
  std::atomic<bool> m_aborted{false};
  std::atomic<bool> m_finished{false};

  std::unique_ptr<Reply> m_reply;
};

}  // namespace winrt::impl
