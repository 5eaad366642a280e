#pragma once
// IHttpContent: the body of an HTTP reply, already received in full, with its
// Content-Type as the server sent it. ReadAsStringAsync gives the body as text (see
// HttpBodyText.h for how it is decoded); as the bytes are all there, the operation has
// finished when it is returned. A character set this system does not know ends it as
// Error, naming the server and the character set.

#include <cstdint>

#include "../foundation/AsyncInfo.h"

namespace winrt::impl {

class HttpContent final : public Object {
 public:
  // `origin` names the server ("localhost:8443") in error messages.
  HttpContent(std::string body, hstring contentType, hstring origin);

  Windows::Foundation::IAsyncOperationWithProgress<hstring, std::uint64_t> ReadAsStringAsync() const;
  hstring const& ContentType() const noexcept { return m_contentType; }
  std::string const& Body() const noexcept { return m_body; }

 private:
  std::string const m_body;
  hstring const m_contentType;
  hstring const m_origin;
};

}  // namespace winrt::impl

namespace winrt::Windows::Web::Http {

class IHttpContent : public Foundation::IInspectable {
 public:
  using implementation_type = impl::HttpContent;
  using IInspectable::IInspectable;

  Foundation::IAsyncOperationWithProgress<hstring, std::uint64_t> ReadAsStringAsync() const {
    return self<impl::HttpContent>().ReadAsStringAsync();
  }
  // The Content-Type header as received; empty when the reply had none.
  hstring ContentType() const { return self<impl::HttpContent>().ContentType(); }
};

}  // namespace winrt::Windows::Web::Http
