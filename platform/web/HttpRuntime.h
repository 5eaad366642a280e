#pragma once
// The HTTP client's process-wide state: the HTTP library's one-time set-up, the threads of
// the requests in flight, and how many clients are open.
//
// Every request reads its reply on a thread of its own. Each such thread is known here,
// so that the end of a run can abort what is still in flight and join every thread:
// nothing of a run goes on after it has ended.

#include <cstddef>
#include <memory>
#include <vector>

namespace winrt::impl {

class HttpRequest;

// Sets up the HTTP library (curl_global_init) and ignores SIGPIPE, once per process. It
// must run before the process starts any thread: the process entry calls it first thing.
// HttpClient's constructor calls it too, for code that makes clients without the entry.
void InitializeHttp();

// Aborts every request in flight (each ends as Canceled) and joins every request thread
// but the calling one. Requests made afterwards run as usual, for the next run.
void ShutdownHttpRequests() noexcept;

// Clients made and neither closed nor destroyed.
std::size_t OpenHttpClientCount() noexcept;

// For HttpClient.
void CountHttpClientOpened() noexcept;
void CountHttpClientClosed() noexcept;
// Runs the request on a thread of its own. Throws when no thread can be started.
void StartHttpRequest(std::shared_ptr<HttpRequest> const& request);
// Joins the threads of these requests, except the calling thread's own (a request's
// Completed handler may close its client).
void JoinHttpRequests(std::vector<std::shared_ptr<HttpRequest>> const& requests) noexcept;

}  // namespace winrt::impl
