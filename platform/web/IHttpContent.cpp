/*
 * Holds a received body and decodes it afresh on each read, inside the call itself.
 */
#include "IHttpContent.h"

#include "HttpBodyText.h"

namespace winrt::impl {

HttpContent::HttpContent(std::string body, hstring contentType, hstring origin)
    : m_body(std::move(body)), m_contentType(std::move(contentType)), m_origin(std::move(origin)) {}

Windows::Foundation::IAsyncOperationWithProgress<hstring, std::uint64_t> HttpContent::ReadAsStringAsync() const {
  auto [operation, state] = MakeAsync<Windows::Foundation::IAsyncOperationWithProgress<hstring, std::uint64_t>>();
  try {
    state->Complete(DecodeBodyText(m_body, m_contentType, m_origin));
  } catch (...) {
    // A decoding error is kept in the operation, so callers meet it there and not as an exception
    // from this call.
    state->Fail(std::current_exception());
  }
  return operation;
}

}  // namespace winrt::impl
