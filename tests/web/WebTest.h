#pragma once
// The setting of the HTTP client's tests: a trusted fixture server that requests for
// localhost:8443 reach, SSL_CERT_FILE naming the run's certificate authority (and
// SSL_CERT_DIR unset), and at the end every request thread joined and the settings and
// environment put back.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/AsyncInfo.h"
#include "platform/web/HttpClient.h"
#include "platform/web/HttpRuntime.h"
#include "platform/web/HttpTestSettings.h"
#include "support/HttpsFixture.h"
#include "support/Signal.h"

namespace corvanta_test {

// Sets (or, with nullopt, unsets) an environment variable and puts the old value back.
class EnvironmentVariable {
 public:
  EnvironmentVariable(char const* name, std::optional<std::string> const& value) : m_name(name) {
    if (char const* old = std::getenv(name)) m_old = old;
    Set(value);
  }
  EnvironmentVariable(EnvironmentVariable const&) = delete;
  EnvironmentVariable& operator=(EnvironmentVariable const&) = delete;
  ~EnvironmentVariable() { Set(m_old); }

  void Set(std::optional<std::string> const& value) const {
    if (value) {
      setenv(m_name, value->c_str(), 1);
    } else {
      unsetenv(m_name);
    }
  }

 private:
  char const* m_name;
  std::optional<std::string> m_old;
};

// Waits for an operation to finish, with a generous deadline: false when it did not.
template <class Operation>
bool Finishes(Operation const& operation, std::chrono::seconds deadline = std::chrono::seconds(30)) {
  auto const done = std::make_shared<Signal>();
  operation.Completed([done](auto const&, winrt::Windows::Foundation::AsyncStatus) { done->Raise(); });
  return done->Wait(deadline);
}

using HttpOperation =
    winrt::Windows::Foundation::IAsyncOperationWithProgress<winrt::Windows::Web::Http::HttpResponseMessage,
                                                            winrt::Windows::Web::Http::HttpProgress>;

class WebTest : public ::testing::Test {
 protected:
  static constexpr char const* kServer = "https://localhost:8443";

  WebTest() { winrt::impl::HttpTestSettings::SetRoute("localhost:8443", server.HostAndPort()); }
  ~WebTest() override {
    winrt::impl::ShutdownHttpRequests();
    winrt::impl::HttpTestSettings::Reset();
  }

  // GETs kServer + path with a client of its own, waits for the reply and closes the
  // client.
  HttpOperation Fetch(std::string const& path) { return FetchUrl(kServer + path); }
  HttpOperation FetchUrl(std::string const& url) {
    winrt::Windows::Web::Http::HttpClient client;
    auto operation = client.GetAsync(winrt::Windows::Foundation::Uri(url));
    EXPECT_TRUE(Finishes(operation)) << url << " did not finish";
    client.Close();
    return operation;
  }

  HttpsFixture server;
  EnvironmentVariable caFile{"SSL_CERT_FILE", server.CaFile()};
  EnvironmentVariable caDirectory{"SSL_CERT_DIR", std::nullopt};
};

}  // namespace corvanta_test
