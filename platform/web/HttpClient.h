#pragma once
// HttpClient: GETs over HTTPS. Each GetAsync reads the whole reply (status, headers, body)
// off the calling thread and finishes its operation on a thread of its own: Completed
// with the reply whatever its status, or Error with the platform's code for what went
// wrong and a message naming the server and the cause. Only https addresses are fetched
// and followed (at most kHttpMaxRedirects redirects); the server's certificate is always
// checked against the system's store and the authorities that SSL_CERT_FILE and
// SSL_CERT_DIR name; a reply body is capped at kHttpBodySizeLimit.
//
// A client is closable: Close (or the last handle going) aborts what is still in flight,
// whose operations end as Canceled, joins their threads and releases everything. A closed
// client refuses new requests with RO_E_CLOSED.

#include <memory>
#include <mutex>
#include <vector>

#include "../foundation/AsyncInfo.h"
#include "../foundation/Uri.h"
#include "HttpProgress.h"
#include "HttpResponseMessage.h"
#include "HttpRuntime.h"

namespace winrt::impl {

class CurlEasy;
class HttpRequest;

class HttpClient final : public Object {
 public:
  HttpClient();
  ~HttpClient() override;

  Windows::Foundation::IAsyncOperationWithProgress<Windows::Web::Http::HttpResponseMessage,
                                                   Windows::Web::Http::HttpProgress>
  GetAsync(Windows::Foundation::Uri const& uri);
  // Idempotent. Called from a request's own Completed handler, it does not wait for that
  // request's thread (which is the caller).
  void Close() noexcept;

 private:
  std::mutex m_mutex;
  std::unique_ptr<CurlEasy> m_options;  // the client's settings, copied into each request; null once closed
  std::vector<std::shared_ptr<HttpRequest>> m_requests;
};

}  // namespace winrt::impl

namespace winrt::Windows::Web::Http {

class HttpClient : public Foundation::IInspectable {
 public:
  using implementation_type = impl::HttpClient;
  using IInspectable::IInspectable;
  // A new client with the default settings.
  HttpClient();

  Foundation::IAsyncOperationWithProgress<HttpResponseMessage, HttpProgress> GetAsync(
      Foundation::Uri const& uri) const {
    return self<impl::HttpClient>().GetAsync(uri);
  }
  void Close() const { self<impl::HttpClient>().Close(); }
};

}  // namespace winrt::Windows::Web::Http
