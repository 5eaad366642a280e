#include "HttpRuntime.h"

#include <curl/curl.h>

#include <atomic>
#include <csignal>
#include <map>
#include <mutex>
#include <thread>

#include "../foundation/HresultError.h"
#include "HttpRequest.h"

namespace winrt::impl {

namespace {

std::atomic<std::size_t> g_openClients{0};

// The request threads of the process. A thread that has finished stays here until it is
// joined: by the next request, by a client's Close, or at the end of the run.
class RequestThreads {
 public:
  static RequestThreads& Instance() {
    // Never destroyed: a request thread may still report in while the process exits.
    static auto* const threads = new RequestThreads;
    return *threads;
  }

  void Start(std::shared_ptr<HttpRequest> const& request) {
    std::vector<std::thread> finished;
    {
      std::lock_guard lock(m_mutex);
      TakeFinished(finished);
      std::uint64_t const key = ++m_lastKey;
      request->m_threadKey = key;
      auto& entry = m_entries[key];
      entry.request = request;
      try {
        entry.thread = std::thread([request, key] {
          request->Run();
          RequestThreads::Instance().Finished(key);
        });
      } catch (...) {
        m_entries.erase(key);
        JoinAll(finished);
        throw;
      }
    }
    JoinAll(finished);
  }

  void Join(std::vector<std::shared_ptr<HttpRequest>> const& requests) noexcept {
    std::vector<std::thread> threads;
    {
      std::lock_guard lock(m_mutex);
      for (auto const& request : requests) {
        auto const found = m_entries.find(request->m_threadKey);
        if (found == m_entries.end() || IsCurrent(found->second)) continue;
        threads.push_back(std::move(found->second.thread));
        m_entries.erase(found);
      }
    }
    JoinAll(threads);
  }

  void AbortAndJoinAll() noexcept {
    std::vector<std::shared_ptr<HttpRequest>> requests;
    std::vector<std::thread> threads;
    {
      std::lock_guard lock(m_mutex);
      for (auto it = m_entries.begin(); it != m_entries.end();) {
        requests.push_back(it->second.request);
        if (IsCurrent(it->second)) {
          ++it;
          continue;
        }
        threads.push_back(std::move(it->second.thread));
        it = m_entries.erase(it);
      }
    }
    for (auto const& request : requests) request->Abort();
    JoinAll(threads);
  }

 private:
  struct Entry {
    std::shared_ptr<HttpRequest> request;
    std::thread thread;
  };

  static bool IsCurrent(Entry const& entry) noexcept { return entry.thread.get_id() == std::this_thread::get_id(); }

  void Finished(std::uint64_t key) noexcept {
    std::lock_guard lock(m_mutex);
    // The registry owns the entry (and so this thread) until somebody joins it.
    if (m_entries.contains(key)) m_finished.push_back(key);
  }

  // REQUIRES: m_mutex held.
  void TakeFinished(std::vector<std::thread>& into) {
    for (auto const key : m_finished) {
      auto const found = m_entries.find(key);
      if (found == m_entries.end()) continue;
      into.push_back(std::move(found->second.thread));
      m_entries.erase(found);
    }
    m_finished.clear();
  }

  static void JoinAll(std::vector<std::thread>& threads) noexcept {
    for (auto& thread : threads) {
      if (thread.joinable()) thread.join();
    }
  }

  std::mutex m_mutex;
  std::map<std::uint64_t, Entry> m_entries;
  std::vector<std::uint64_t> m_finished;
  std::uint64_t m_lastKey = 0;
};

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

void ShutdownHttpRequests() noexcept { RequestThreads::Instance().AbortAndJoinAll(); }

std::size_t OpenHttpClientCount() noexcept { return g_openClients.load(); }

void CountHttpClientOpened() noexcept { ++g_openClients; }
void CountHttpClientClosed() noexcept { --g_openClients; }

void StartHttpRequest(std::shared_ptr<HttpRequest> const& request) { RequestThreads::Instance().Start(request); }

void JoinHttpRequests(std::vector<std::shared_ptr<HttpRequest>> const& requests) noexcept {
  RequestThreads::Instance().Join(requests);
}

}  // namespace winrt::impl
