#pragma once
// HttpResponseMessage: a server's reply, read in full: its status (any number the server
// sent), reason phrase, headers and body. A status outside 200..299 is still a reply, not
// a failure; IsSuccessStatusCode tells them apart.

#include <string>
#include <utility>
#include <vector>

#include "HttpStatusCode.h"
#include "IHttpContent.h"

namespace winrt::impl {

class HttpResponseMessage final : public Object {
 public:
  using Headers = std::vector<std::pair<std::string, std::string>>;

  HttpResponseMessage(Windows::Web::Http::HttpStatusCode status, hstring reasonPhrase, Headers headers,
                      Windows::Web::Http::IHttpContent content);

  Windows::Web::Http::HttpStatusCode StatusCode() const noexcept { return m_status; }
  hstring const& ReasonPhrase() const noexcept { return m_reasonPhrase; }
  Headers const& ResponseHeaders() const noexcept { return m_headers; }
  Windows::Web::Http::IHttpContent const& Content() const noexcept { return m_content; }

 private:
  Windows::Web::Http::HttpStatusCode const m_status;
  hstring const m_reasonPhrase;
  Headers const m_headers;
  Windows::Web::Http::IHttpContent const m_content;
};

}  // namespace winrt::impl

namespace winrt::Windows::Web::Http {

class HttpResponseMessage : public Foundation::IInspectable {
 public:
  using implementation_type = impl::HttpResponseMessage;
  using IInspectable::IInspectable;
  // A reply with this status, no headers and an empty body.
  explicit HttpResponseMessage(HttpStatusCode status);

  HttpStatusCode StatusCode() const { return self<impl::HttpResponseMessage>().StatusCode(); }
  // 200..299.
  bool IsSuccessStatusCode() const {
    auto const status = static_cast<std::int32_t>(StatusCode());
    return status >= 200 && status <= 299;
  }
  IHttpContent Content() const { return self<impl::HttpResponseMessage>().Content(); }
  // As the server wrote it on the status line; empty when it wrote none.
  hstring ReasonPhrase() const { return self<impl::HttpResponseMessage>().ReasonPhrase(); }
};

}  // namespace winrt::Windows::Web::Http
