#include "HttpRequest.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <tuple>
#include <utility>
#include <vector>

#include "../foundation/Strings.h"
#include "HttpFailure.h"
#include "HttpTestSettings.h"

namespace winrt::impl {

namespace {

std::string Environment(char const* name) {
  char const* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string_view TrimLine(std::string_view text) {
  auto const isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return text;
}

// A certificate file as it is on disk now: a file that changes is read again.
struct FileStamp {
  std::string path;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = -1;
  std::int64_t modifiedSeconds = 0;
  long modifiedNanoseconds = 0;

  bool operator==(FileStamp const&) const = default;
};

FileStamp StampOf(char const* path) {
  FileStamp stamp;
  if (!path || !*path) return stamp;
  stamp.path = path;
  struct stat status {};
  if (::stat(path, &status) == 0) {
    stamp.device = status.st_dev;
    stamp.inode = status.st_ino;
    stamp.size = status.st_size;
    stamp.modifiedSeconds = status.st_mtim.tv_sec;
    stamp.modifiedNanoseconds = status.st_mtim.tv_nsec;
  }
  return stamp;
}

// Whom a request trusts: the system's bundle and folder (libcurl's built-in ones), and
// SSL_CERT_FILE and SSL_CERT_DIR. A folder is looked up as certificates are checked, so
// its path alone says what it gives.
struct TrustSources {
  FileStamp systemFile;
  std::string systemDir;
  FileStamp certFile;
  std::string certDir;

  bool operator==(TrustSources const&) const = default;
};

// The certificate store for these sources, with a reference for the caller. Parsing a
// system bundle of a few hundred certificates costs tens of milliseconds, so it is parsed
// once and shared for as long as the sources stay as they are, instead of once per
// connection. Null when OpenSSL cannot make a store.
X509_STORE* SharedTrustStore(TrustSources const& sources) noexcept {
  static std::mutex mutex;
  static TrustSources cachedSources;
  static X509_STORE* cached = nullptr;
  std::lock_guard lock(mutex);
  if (!cached || !(cachedSources == sources)) {
    X509_STORE* const store = X509_STORE_new();
    if (!store) return nullptr;
    // A source that names nothing usable adds nothing, as OpenSSL's own handling of them does.
    if (!sources.systemFile.path.empty()) X509_STORE_load_file(store, sources.systemFile.path.c_str());
    if (!sources.systemDir.empty()) X509_STORE_load_path(store, sources.systemDir.c_str());
    if (!sources.certFile.path.empty()) X509_STORE_load_file(store, sources.certFile.path.c_str());
    if (!sources.certDir.empty()) X509_STORE_load_path(store, sources.certDir.c_str());
    ERR_clear_error();
    if (cached) X509_STORE_free(cached);
    cached = store;
    cachedSources = sources;
  }
  X509_STORE_up_ref(cached);
  return cached;
}

// The host and host:port of a URL libcurl reports, for messages about a server reached
// through a redirect. False when it cannot tell.
bool OriginOf(char const* url, std::string& host, std::string& origin) noexcept {
  if (!url) return false;
  struct UrlFree {
    void operator()(CURLU* parsed) const noexcept { curl_url_cleanup(parsed); }
  };
  struct TextFree {
    void operator()(char* text) const noexcept { curl_free(text); }
  };
  std::unique_ptr<CURLU, UrlFree> const parsed(curl_url());
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url, 0) != CURLUE_OK) return false;
  char* hostPart = nullptr;
  char* portPart = nullptr;
  curl_url_get(parsed.get(), CURLUPART_HOST, &hostPart, 0);
  std::unique_ptr<char, TextFree> const hostText(hostPart);
  curl_url_get(parsed.get(), CURLUPART_PORT, &portPart, CURLU_DEFAULT_PORT);
  std::unique_ptr<char, TextFree> const portText(portPart);
  if (!hostText || !portText) return false;
  try {
    host = hostText.get();
    origin = host + ":" + portText.get();
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

// The reply as it arrives; the headers of a redirect or an interim reply are replaced by
// those of the next.
struct HttpRequest::Reply {
  bool started = false;
  std::string reasonPhrase;
  HttpResponseMessage::Headers headers;
  std::string replyUrl;  // the address that the current reply answers
  std::string body;
  bool tooLarge = false;
  bool outOfMemory = false;
  curl_off_t lastReported = -1;
  char errorBuffer[CURL_ERROR_SIZE] = {};
};

HttpRequest::HttpRequest(CurlEasy handle, Windows::Foundation::Uri const& uri,
                         std::shared_ptr<HttpOperationState> state)
    : m_state(std::move(state)),
      m_url(uri.AbsoluteUri()),
      m_origin(uri.Host() + ":" + to_hstring(uri.Port())),
      m_easy(std::move(handle)),
      m_reply(std::make_unique<Reply>()) {
  auto const settings = HttpTestSettings::Current();
  m_timeLimit = settings.timeLimit;
  m_bodySizeLimit = settings.bodySizeLimit;
  // libcurl reads neither of these itself; they are how a machine trusts a certificate
  // authority of its own beside the system's store.
  m_certFile = Environment("SSL_CERT_FILE");
  m_certDir = Environment("SSL_CERT_DIR");

  for (auto const& route : settings.connectTo) {
    curl_slist* const extended = curl_slist_append(m_connectTo, route.c_str());
    if (!extended) {
      curl_slist_free_all(m_connectTo);
      throw std::bad_alloc();
    }
    m_connectTo = extended;
  }
  m_multi = curl_multi_init();
  if (!m_multi) {
    curl_slist_free_all(m_connectTo);
    throw std::bad_alloc();
  }

  try {
    m_easy.Set(CURLOPT_URL, m_url.c_str());
    m_easy.Set(CURLOPT_TIMEOUT_MS, static_cast<long>(m_timeLimit.count()));
    m_easy.Set(CURLOPT_CONNECT_TO, m_connectTo);
    m_easy.Set(CURLOPT_ERRORBUFFER, m_reply->errorBuffer);
    m_easy.Set(CURLOPT_HEADERFUNCTION, &HttpRequest::OnHeader);
    m_easy.Set(CURLOPT_HEADERDATA, static_cast<void*>(this));
    m_easy.Set(CURLOPT_WRITEFUNCTION, &HttpRequest::OnBody);
    m_easy.Set(CURLOPT_WRITEDATA, static_cast<void*>(this));
    m_easy.Set(CURLOPT_NOPROGRESS, 0L);
    m_easy.Set(CURLOPT_XFERINFOFUNCTION, &HttpRequest::OnProgress);
    m_easy.Set(CURLOPT_XFERINFODATA, static_cast<void*>(this));
    m_easy.Set(CURLOPT_SSL_CTX_FUNCTION, &HttpRequest::OnSslContext);
    m_easy.Set(CURLOPT_SSL_CTX_DATA, static_cast<void*>(this));
  } catch (...) {
    ReleaseHandles();
    throw;
  }
}

HttpRequest::~HttpRequest() { ReleaseHandles(); }

void HttpRequest::ReleaseHandles() noexcept {
  std::lock_guard lock(m_handlesMutex);
  if (m_multi) {
    curl_multi_remove_handle(m_multi, m_easy.Get());
    curl_multi_cleanup(m_multi);
    m_multi = nullptr;
  }
  m_easy.Reset();
  curl_slist_free_all(m_connectTo);
  m_connectTo = nullptr;
}

void HttpRequest::Abort() noexcept {
  m_aborted.store(true);
  std::lock_guard lock(m_handlesMutex);
  if (m_multi) curl_multi_wakeup(m_multi);
}

void HttpRequest::Run() noexcept {
  std::optional<Windows::Web::Http::HttpResponseMessage> response;
  std::exception_ptr error;
  try {
    response = Exchange();
  } catch (...) {
    error = std::current_exception();
  }
  // Released before the operation's handler runs, which may take its time.
  ReleaseHandles();
  m_reply.reset();
  if (m_aborted.load()) {
    m_state->Cancelled();
  } else if (error) {
    m_state->Fail(error);
  } else {
    m_state->Complete(std::move(*response));
  }
  m_state.reset();
  m_finished.store(true);
}

Windows::Web::Http::HttpResponseMessage HttpRequest::Exchange() {
  if (m_aborted.load()) return nullptr;
  CURLMcode added = curl_multi_add_handle(m_multi, m_easy.Get());
  if (added != CURLM_OK)
    throw hresult_error(E_UNEXPECTED,
                        std::string("could not start the request to ") + m_origin + ": " + curl_multi_strerror(added));
  CURLcode result = CURLE_OK;
  bool done = false;
  while (!done) {
    int running = 0;
    CURLMcode const performed = curl_multi_perform(m_multi, &running);
    if (performed != CURLM_OK) {
      throw hresult_error(E_UNEXPECTED, std::string("the request to ") + m_origin +
                                            " failed in the HTTP library: " + curl_multi_strerror(performed));
    }
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(m_multi, &queued)) {
      if (message->msg == CURLMSG_DONE) {
        result = message->data.result;
        done = true;
      }
    }
    if (done || m_aborted.load()) break;
    // Waits for the network or the transfer's own timer, or until Abort wakes it.
    CURLMcode const polled = curl_multi_poll(m_multi, nullptr, 0, 1000, nullptr);
    if (polled != CURLM_OK) {
      throw hresult_error(E_UNEXPECTED, std::string("the request to ") + m_origin +
                                            " failed in the HTTP library: " + curl_multi_strerror(polled));
    }
  }
  if (m_aborted.load() || result == CURLE_ABORTED_BY_CALLBACK) return nullptr;
  if (result != CURLE_OK) ThrowFailure(result);

  long status = 0;
  curl_easy_getinfo(m_easy.Get(), CURLINFO_RESPONSE_CODE, &status);
  auto& reply = *m_reply;
  std::string contentType;
  for (auto const& [name, value] : reply.headers) {
    if (EqualsIgnoringCase(name, "Content-Type")) contentType = value;
  }
  std::string origin = m_origin;
  std::string host;
  OriginOf(reply.replyUrl.c_str(), host, origin);
  Windows::Web::Http::IHttpContent content(
      make_self<HttpContent>(std::move(reply.body), std::move(contentType), std::move(origin)));
  return Windows::Web::Http::HttpResponseMessage(make_self<impl::HttpResponseMessage>(
      static_cast<Windows::Web::Http::HttpStatusCode>(status), std::move(reply.reasonPhrase), std::move(reply.headers),
      std::move(content)));
}

void HttpRequest::ThrowFailure(CURLcode code) {
  auto const& reply = *m_reply;
  HttpFailure failure;
  failure.code = code;
  failure.detail = reply.errorBuffer[0] ? std::string(reply.errorBuffer) : std::string();
  curl_easy_getinfo(m_easy.Get(), CURLINFO_SSL_VERIFYRESULT, &failure.verifyResult);
  curl_easy_getinfo(m_easy.Get(), CURLINFO_OS_ERRNO, &failure.systemError);
  failure.origin = m_origin;
  // A failure after a redirect is about the server the redirect led to; a refused
  // redirect is about the server that sent it.
  char* effective = nullptr;
  curl_easy_getinfo(m_easy.Get(), CURLINFO_EFFECTIVE_URL, &effective);
  bool const aboutReply = code == CURLE_UNSUPPORTED_PROTOCOL || code == CURLE_TOO_MANY_REDIRECTS;
  if (!OriginOf(aboutReply && !reply.replyUrl.empty() ? reply.replyUrl.c_str() : effective, failure.host,
                failure.origin)) {
    failure.origin = m_origin;
  }
  if (failure.host.empty()) failure.host = failure.origin.substr(0, failure.origin.rfind(':'));
  for (auto const& [name, value] : reply.headers) {
    if (EqualsIgnoringCase(name, "Location")) failure.location = value;
  }
  failure.replyStarted = reply.started;
  failure.bodyTooLarge = reply.tooLarge;
  failure.outOfMemory = reply.outOfMemory;
  failure.timeLimit = m_timeLimit;
  failure.bodySizeLimit = m_bodySizeLimit;
  throw DescribeHttpFailure(failure);
}

std::size_t HttpRequest::OnHeader(char* data, std::size_t size, std::size_t count, void* self) noexcept {
  auto& request = *static_cast<HttpRequest*>(self);
  auto& reply = *request.m_reply;
  std::size_t const length = size * count;
  try {
    std::string_view const line(data, length);
    if (line.starts_with("HTTP/")) {
      // A new reply: a redirect's or an interim one's headers go.
      reply.started = true;
      reply.headers.clear();
      reply.reasonPhrase.clear();
      auto const afterVersion = line.find(' ');
      if (afterVersion != std::string_view::npos) {
        auto const afterStatus = line.find(' ', afterVersion + 1);
        if (afterStatus != std::string_view::npos) reply.reasonPhrase = std::string(TrimLine(line.substr(afterStatus)));
      }
      char* url = nullptr;
      if (curl_easy_getinfo(request.m_easy.Get(), CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url) {
        reply.replyUrl = url;
      }
      return length;
    }
    if (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
      // A folded line continues the previous header.
      if (!reply.headers.empty()) {
        auto& value = reply.headers.back().second;
        value += ' ';
        value += TrimLine(line);
      }
      return length;
    }
    auto const colon = line.find(':');
    if (colon == std::string_view::npos) return length;  // the blank line after the headers
    reply.headers.emplace_back(std::string(TrimLine(line.substr(0, colon))),
                               std::string(TrimLine(line.substr(colon + 1))));
    return length;
  } catch (...) {
    reply.outOfMemory = true;
    return 0;
  }
}

std::size_t HttpRequest::OnBody(char* data, std::size_t size, std::size_t count, void* self) noexcept {
  auto& request = *static_cast<HttpRequest*>(self);
  auto& reply = *request.m_reply;
  std::size_t const length = size * count;
  if (length > request.m_bodySizeLimit || reply.body.size() > request.m_bodySizeLimit - length) {
    reply.tooLarge = true;
    return CURL_WRITEFUNC_ERROR;
  }
  try {
    reply.body.append(data, length);
  } catch (...) {
    reply.outOfMemory = true;
    return CURL_WRITEFUNC_ERROR;
  }
  return length;
}

int HttpRequest::OnProgress(void* self, curl_off_t downloadTotal, curl_off_t downloadNow, curl_off_t,
                            curl_off_t) noexcept {
  auto& request = *static_cast<HttpRequest*>(self);
  if (request.m_aborted.load()) return 1;
  auto& reply = *request.m_reply;
  if (downloadNow != reply.lastReported) {
    reply.lastReported = downloadNow;
    Windows::Web::Http::HttpProgress progress;
    progress.BytesReceived = static_cast<std::uint64_t>(downloadNow);
    if (downloadTotal > 0) progress.TotalBytesToReceive = static_cast<std::uint64_t>(downloadTotal);
    request.m_state->ReportProgress(progress);
  }
  return 0;
}

CURLcode HttpRequest::OnSslContext(CURL* handle, void* sslContext, void* self) noexcept {
  auto const& request = *static_cast<HttpRequest const*>(self);
  auto* const context = static_cast<SSL_CTX*>(sslContext);
  // The client has libcurl load no certificates of its own (see HttpClient): the system's
  // store and the variables' come from one store shared while they stay unchanged.
  char* systemFile = nullptr;
  char* systemDir = nullptr;
  curl_easy_getinfo(handle, CURLINFO_CAINFO, &systemFile);
  curl_easy_getinfo(handle, CURLINFO_CAPATH, &systemDir);
  TrustSources const sources{StampOf(systemFile), systemDir ? std::string(systemDir) : std::string(),
                             StampOf(request.m_certFile.c_str()), request.m_certDir};
  X509_STORE* const store = SharedTrustStore(sources);
  if (!store) return CURLE_OUT_OF_MEMORY;
  SSL_CTX_set_cert_store(context, store);  // takes the reference

  // libcurl checks the host name after the handshake and says only that it failed;
  // checked in the handshake as well, a mismatch has its own verification result, which
  // tells it apart from an untrusted certificate.
  char* url = nullptr;
  std::string host;
  std::string origin;
  if (curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && OriginOf(url, host, origin)) {
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    X509_VERIFY_PARAM* const param = SSL_CTX_get0_param(context);
    if (param && X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) != 1) {
      X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
      X509_VERIFY_PARAM_set1_host(param, host.c_str(), host.size());
    }
  }
  ERR_clear_error();
  return CURLE_OK;
}

}  // namespace winrt::impl
