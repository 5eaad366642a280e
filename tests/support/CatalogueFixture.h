#pragma once
// Behaviour tests against a catalogue server: the application under the test host, its
// requests for the catalogue host routed to an in-process HTTPS fixture that the client
// trusts for the run.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/CorvaApp.h"
#include "support/AppFixture.h"
#include "support/HttpsFixture.h"

namespace corvanta_test {

// The catalogue host as the built application names it: "localhost:8443".
std::string CatalogueHostAndPort();
// SERVER_URI as built.
std::string ServerUri();

// Sets an environment variable for the scope, restoring what was there.
class ScopedEnvironment {
 public:
  ScopedEnvironment(std::string name, std::string const& value);
  ~ScopedEnvironment();
  ScopedEnvironment(ScopedEnvironment const&) = delete;
  ScopedEnvironment& operator=(ScopedEnvironment const&) = delete;

 private:
  std::string m_name;
  std::optional<std::string> m_previous;
};

class CatalogueTest : public AppTest {
 protected:
  explicit CatalogueTest(HttpsFixture::Identity identity = HttpsFixture::Identity::Trusted);

  // The options of a run whose catalogue requests reach `server`.
  winrt::impl::TestHost::Options CatalogueOptions() const;
  void StartWithServer() { StartApp(CatalogueOptions()); }

  // Presses the load button as the person would (its Click, on the UI thread).
  void PressLoad();
  // Waits until every HTTP client is closed and the UI thread is idle: the flows that
  // talk to the server have ended.
  bool WaitUntilRequestsEnd(std::chrono::milliseconds deadline = std::chrono::seconds(20));
  // Waits until `condition`, run on the UI thread, holds.
  bool WaitUntil(std::function<bool()> condition, std::chrono::milliseconds deadline = std::chrono::seconds(20));

  // The run's package store and trusted-publisher folder, both the test's own.
  std::filesystem::path StoreFolder() const;
  std::filesystem::path TrustedFolder() const;
  // Makes `certificatePem` a publisher that the runs started below trust.
  void TrustPublisher(std::string const& certificatePem) const;
  // CatalogueOptions with the package store and trusted-publisher folder above.
  winrt::impl::TestHost::Options StoreOptions() const;
  // Starts with StoreOptions and loads the list from what `server` answers now.
  void StartWithStoreAndLoad();
  // The same, with `server` answering the list with `catalogue`.
  void StartAndLoad(std::string catalogue);

  // A click on entry `index` (its item click), as the input layer makes it.
  void ClickEntry(std::uint32_t index);
  // A click on entry `index`'s install button, as the input layer makes it.
  void ClickInstallButton(std::uint32_t index);
  // The dialog open now or soon (polled from the test's thread), or none by the deadline.
  std::optional<winrt::impl::DialogView> WaitForDialog();
  // Nothing open once the UI thread has done what it was given (no waiting for a dialog
  // that should never come).
  bool NoDialogNow();

  // The list's items, as records (a null entry for an item that is no record).
  std::vector<std::shared_ptr<Corvanta::CorvaApp>> ListedApps();
  std::vector<std::string> ListedNames();

  std::unique_ptr<HttpsFixture> server;
  ScopedEnvironment trust;
  TempPackage store;  // only its folder is used: the run's package store and trusted publishers
};

// A package reply: 200 with the package's bytes.
Reply PackageReply(std::string bytes);
// A catalogue reply: 200 with a JSON body.
Reply JsonReply(std::string body, int status = 200);
// A JSON record with these fields, in the server's shape.
std::string RecordJson(int id, std::string const& name, std::string const& author = "Ada Works",
                       std::string const& icon = "\"icon.png\"");

}  // namespace corvanta_test
