#include "HttpRuntime.h"

#include <curl/curl.h>

#include <atomic>
#include <csignal>
#include <mutex>

#include "../foundation/HresultError.h"
#include "../threading/WorkerThreads.h"
#include "HttpRequest.h"

namespace winrt::impl {

namespace {

std::atomic<std::size_t> g_openClients{0};

// The request threads of the process. Never destroyed: a request thread may still report
// in while the process exits.
WorkerThreads& RequestThreads() {
  static auto* const threads = new WorkerThreads;
  return *threads;
}

}  // namespace

void InitializeHttp() {
  static std::once_flag once;
  std::call_once(once, [] {
    // A peer that closes its end must not end the process: writes fail with EPIPE
    // instead. libcurl leaves SIGPIPE alone once CURLOPT_NOSIGNAL is set.
    std::signal(SIGPIPE, SIG_IGN);
    CURLcode const code = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (code != CURLE_OK) {
      throw hresult_error(E_UNEXPECTED, std::string("could not set up the HTTP library: ") + curl_easy_strerror(code));
    }
  });
}

void ShutdownHttpRequests() noexcept { RequestThreads().StopAndJoinAll(); }

std::size_t OpenHttpClientCount() noexcept { return g_openClients.load(); }

void CountHttpClientOpened() noexcept { ++g_openClients; }
void CountHttpClientClosed() noexcept { --g_openClients; }

void StartHttpRequest(std::shared_ptr<HttpRequest> const& request) {
  request->m_threadKey = RequestThreads().Start([request] { request->Run(); }, [request] { request->Abort(); });
}

void JoinHttpRequests(std::vector<std::shared_ptr<HttpRequest>> const& requests) noexcept {
  std::vector<WorkerThreads::Key> keys;
  keys.reserve(requests.size());
  for (auto const& request : requests) keys.push_back(request->m_threadKey);
  RequestThreads().Join(keys);
}

}  // namespace winrt::impl
