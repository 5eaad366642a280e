// A client's and a request's lifetime: closing, canceling, dropping, the end of the run,
// and a flow that disposes its client, with no request thread left behind.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "WebTest.h"
#include "platform/foundation/Closable.h"
#include "platform/foundation/Coroutine.h"
#include "support/ErrorSink.h"
#include "support/HresultAssert.h"

namespace {

using namespace corvanta_test;
using winrt::impl::OpenHttpClientCount;
using winrt::Windows::Foundation::AsyncStatus;
using winrt::Windows::Foundation::Uri;
using winrt::Windows::Web::Http::HttpClient;

class Lifetime : public WebTest {
 protected:
  Lifetime() {
    // Answered only when the fixture stops.
    server.Respond("/slow", Reply(200, {}, "late").Delayed(std::chrono::minutes(5)));
    server.Respond("/fast", Reply(200, {}, "fast"));
  }

  Uri Address(char const* path) const { return Uri(std::string(kServer) + path); }

  std::size_t const clientsBefore = OpenHttpClientCount();
};

TEST_F(Lifetime, CloseAbortsTheRequestInFlightAndWaitsForIt) {
  HttpClient client;
  EXPECT_EQ(OpenHttpClientCount(), clientsBefore + 1);
  auto const operation = client.GetAsync(Address("/slow"));
  ASSERT_TRUE(server.WaitForRequests(1));
  ASSERT_TRUE(FinishesBeforeDeadline([&] { client.Close(); }));
  // Close has joined the request's thread, so the operation has finished already.
  EXPECT_EQ(operation.Status(), AsyncStatus::Canceled);
  EXPECT_THROW_HRESULT(operation.GetResults(), ERROR_CANCELLED_HRESULT, "canceled");
  EXPECT_EQ(OpenHttpClientCount(), clientsBefore);
}

TEST_F(Lifetime, ClosedClientRefusesRequests) {
  HttpClient client;
  client.Close();
  client.Close();
  EXPECT_EQ(OpenHttpClientCount(), clientsBefore);
  EXPECT_THROW_HRESULT(client.GetAsync(Address("/fast")), RO_E_CLOSED, "has been closed");
}

TEST_F(Lifetime, CancelEndsOneRequestAndTheClientGoesOn) {
  HttpClient client;
  auto const slow = client.GetAsync(Address("/slow"));
  ASSERT_TRUE(server.WaitForRequests(1));
  slow.Cancel();
  ASSERT_TRUE(Finishes(slow));
  EXPECT_EQ(slow.Status(), AsyncStatus::Canceled);

  auto const fast = client.GetAsync(Address("/fast"));
  ASSERT_TRUE(Finishes(fast));
  EXPECT_EQ(fast.Status(), AsyncStatus::Completed);
  client.Close();
}

TEST_F(Lifetime, DroppedClientAbortsItsRequestsAndIsNoLongerOpen) {
  HttpOperation operation{nullptr};
  {
    HttpClient client;
    operation = client.GetAsync(Address("/slow"));
    ASSERT_TRUE(server.WaitForRequests(1));
  }
  EXPECT_EQ(operation.Status(), AsyncStatus::Canceled);
  EXPECT_EQ(OpenHttpClientCount(), clientsBefore);
}

TEST_F(Lifetime, ShutdownAbortsEveryRequestJoinsAndLetsTheNextRunGo) {
  HttpClient first;
  HttpClient second;
  auto const one = first.GetAsync(Address("/slow"));
  auto const two = second.GetAsync(Address("/slow"));
  ASSERT_TRUE(server.WaitForRequests(2));
  ASSERT_TRUE(FinishesBeforeDeadline([] { winrt::impl::ShutdownHttpRequests(); }));
  EXPECT_EQ(one.Status(), AsyncStatus::Canceled);
  EXPECT_EQ(two.Status(), AsyncStatus::Canceled);

  auto const next = first.GetAsync(Address("/fast"));
  ASSERT_TRUE(Finishes(next));
  EXPECT_EQ(next.Status(), AsyncStatus::Completed);
  first.Close();
  second.Close();
  EXPECT_EQ(OpenHttpClientCount(), clientsBefore);
}

// The application's way: a flow that disposes its client when its scope ends. Here the
// flow goes on on the request's thread (the test thread has no synchronisation context),
// so the client is closed from the thread of its own request.
winrt::fire_and_forget FetchText(Uri uri, std::shared_ptr<std::string> text, std::shared_ptr<Signal> done) {
  struct RaiseAtEnd {
    std::shared_ptr<Signal> signal;
    ~RaiseAtEnd() { signal->Raise(); }
  } const raise{std::move(done)};
  HttpClient client;
  winrt::close_on_exit dispose{client};
  auto const response = co_await client.GetAsync(uri);
  if (!response.IsSuccessStatusCode()) co_return;
  *text = co_await response.Content().ReadAsStringAsync();
}

TEST_F(Lifetime, FlowDisposesItsClientOnEveryPath) {
  ScopedErrorSink errors;
  server.Respond("/missing", Reply(404, {}, "not this"));
  struct Case {
    char const* path;
    char const* text;
  };
  for (auto const c : {Case{"/fast", "fast"}, Case{"/missing", ""}}) {
    auto const text = std::make_shared<std::string>();
    auto const done = std::make_shared<Signal>();
    FetchText(Address(c.path), text, done);
    ASSERT_TRUE(done->Wait()) << c.path;
    EXPECT_EQ(*text, c.text) << c.path;
  }
  // A failed request leaves the flow as an error, through the unhandled-error route.
  winrt::impl::HttpTestSettings::SetTimeLimit(std::chrono::milliseconds(200));
  auto const done = std::make_shared<Signal>();
  FetchText(Address("/slow"), std::make_shared<std::string>(), done);
  ASSERT_TRUE(done->Wait());
  ASSERT_TRUE(errors.WaitFor(1));
  EXPECT_EQ(errors.Errors()[0].code, WININET_E_TIMEOUT);
  EXPECT_EQ(OpenHttpClientCount(), clientsBefore);
}

}  // namespace
