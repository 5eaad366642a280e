/*
 * Builds replies: the inner constructor takes over the parts it is given, and the public one wraps
 * a bare status in empty parts.
 */
#include "HttpResponseMessage.h"

namespace winrt::impl {

HttpResponseMessage::HttpResponseMessage(Windows::Web::Http::HttpStatusCode status, hstring reasonPhrase,
                                         Headers headers, Windows::Web::Http::IHttpContent content)
    : m_status(status),
      m_reasonPhrase(std::move(reasonPhrase)),
      m_headers(std::move(headers)),
      m_content(std::move(content)) {}

}  // namespace winrt::impl

namespace winrt::Windows::Web::Http {

// The empty content is a real object, so Content() on such a reply is not null.
HttpResponseMessage::HttpResponseMessage(HttpStatusCode status)
    : IInspectable(make_self<impl::HttpResponseMessage>(
          status, hstring{}, impl::HttpResponseMessage::Headers{},
          IHttpContent(make_self<impl::HttpContent>(std::string{}, hstring{}, hstring{})))) {}

}  // namespace winrt::Windows::Web::Http
