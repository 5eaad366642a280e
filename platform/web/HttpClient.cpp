/*
 * One configured curl handle serves as a template: GetAsync duplicates it for each request, lists
 * the request and starts it, and Close takes the template and the list away together. A null
 * template is what marks the client closed, and one mutex guards both members.
 */
#include "HttpClient.h"

#include <algorithm>

#include "CurlEasy.h"
#include "HttpLimits.h"
#include "HttpRequest.h"

namespace winrt::impl {

HttpClient::HttpClient() {
  InitializeHttp();
  auto options = std::make_unique<CurlEasy>();
  options->Set(CURLOPT_NOSIGNAL, 1L);
  options->Set(CURLOPT_HTTPGET, 1L);
  options->Set(CURLOPT_PROTOCOLS_STR, "https");
  options->Set(CURLOPT_REDIR_PROTOCOLS_STR, "https");
  options->Set(CURLOPT_FOLLOWLOCATION, 1L);
  options->Set(CURLOPT_MAXREDIRS, kHttpMaxRedirects);
  // libcurl loads no certificates itself, where it would parse the system's bundle again
  // for every connection: each request hands the handshake a store that is parsed once and
  // read again when the bundle, SSL_CERT_FILE or SSL_CERT_DIR change (HttpRequest).
  options->Set(CURLOPT_CA_CACHE_TIMEOUT, 0L);
  options->Set(CURLOPT_CAINFO, static_cast<char const*>(nullptr));
  options->Set(CURLOPT_CAPATH, static_cast<char const*>(nullptr));
  m_options = std::move(options);
  // Counted last: if a step above throws, the destructor never runs, so no Close would balance the
  // count.
  CountHttpClientOpened();
}

HttpClient::~HttpClient() { Close(); }

HttpOperation HttpClient::GetAsync(Windows::Foundation::Uri const& uri) {
  auto const scheme = uri.SchemeName();
  auto [operation, state] = MakeAsync<HttpOperation>();
  // Tested before the closed check, so a wrong scheme is reported through the operation even on a
  // closed client, while a closed client throws for an https address.
  if (scheme != "https") {
    state->Fail(WININET_E_UNRECOGNIZED_SCHEME, "the request for " + uri.AbsoluteUri() +
                                                   " was not sent: its scheme is \"" + scheme +
                                                   "\", and only https addresses are fetched");
    return operation;
  }

  std::lock_guard lock(m_mutex);
  if (!m_options) {
    throw hresult_error(RO_E_CLOSED, "the HTTP client for " + uri.AbsoluteUri() +
                                         " has been closed; a closed client sends no more requests");
  }
  std::erase_if(m_requests, [](auto const& request) { return request->IsFinished(); });
  auto request = std::make_shared<HttpRequest>(m_options->Duplicate(), uri, state);
  // The request holds the operation's state and the state holds this routine, so a strong pointer
  // here would close an ownership cycle.
  std::weak_ptr<HttpRequest> weak = request;
  state->SetCancelRoutine([weak] {
    if (auto const strong = weak.lock()) strong->Abort();
  });
  // Listed before its thread starts: if push_back threw afterwards, a running request would be
  // left that Close could neither abort nor join.
  m_requests.push_back(request);
  try {
    StartHttpRequest(request);
  } catch (...) {
    m_requests.pop_back();
    state->Fail(E_OUTOFMEMORY, "the request for " + uri.AbsoluteUri() + " was not sent: no thread could be started");
  }
  return operation;
}

void HttpClient::Close() noexcept {
  std::unique_ptr<CurlEasy> options;
  std::vector<std::shared_ptr<HttpRequest>> requests;
  {
    // Only the handover happens under the lock. Joining while holding it would deadlock with a
    // completion handler that calls GetAsync or Close on its request's thread.
    std::lock_guard lock(m_mutex);
    if (!m_options) return;
    options = std::move(m_options);
    requests = std::exchange(m_requests, {});
  }
  CountHttpClientClosed();
  // All are aborted before the first join, so they wind down side by side instead of one after
  // another.
  for (auto const& request : requests) request->Abort();
  JoinHttpRequests(requests);
}

}  // namespace winrt::impl

namespace winrt::Windows::Web::Http {

HttpClient::HttpClient() : IInspectable(make_self<impl::HttpClient>()) {}

}  // namespace winrt::Windows::Web::Http
