/*
 * Drives the application under a test host against an in-process HTTPS server and reads back what
 * its window shows. The options route the catalogue's host and port to the server's port, while an
 * environment variable names the server's certificate authority for the client. A run sets
 * replies, starts the application, presses the load button and waits for the requests to end
 * before it looks at the list or a dialog. Window elements are looked up and clicked inside
 * RunOnUi, and results are handed back to the test's thread. Store and publisher options count
 * only for an application started after they are set.
 */
#include "support/CatalogueFixture.h"

#include <cstdlib>
#include <fstream>
#include <thread>

#include "platform/foundation/Strings.h"
#include "platform/foundation/UnhandledError.h"
#include "platform/web/HttpRuntime.h"
#include "platform/xaml/Button.h"
#include "platform/xaml/ListView.h"
#include "support/CatalogueTestNames.h"
#include "support/Signal.h"

namespace corvanta_test {

std::string ServerUri() { return CORVANTA_SERVER_URI; }

std::string CatalogueHostAndPort() {
  std::string authority = ServerUri().substr(std::string("https://").size());
  if (authority.find(':') == std::string::npos || authority.back() == ']') authority += ":443";
  return authority;
}

ScopedEnvironment::ScopedEnvironment(std::string name, std::string const& value) : m_name(std::move(name)) {
  // Copied before setenv, which may invalidate the pointer getenv returned. A variable that was
  // unset leaves m_previous without a value, so the destructor can tell it from one that was set
  // but empty.
  if (char const* previous = std::getenv(m_name.c_str())) m_previous = previous;
  ::setenv(m_name.c_str(), value.c_str(), 1);
}

ScopedEnvironment::~ScopedEnvironment() {
  if (m_previous) {
    ::setenv(m_name.c_str(), m_previous->c_str(), 1);
  } else {
    ::unsetenv(m_name.c_str());
  }
}

// Relies on `server` being declared before `trust`: the server must exist before its CaFile is
// read. Destruction runs the other way, restoring the variable before the server stops.
CatalogueTest::CatalogueTest(HttpsFixture::Identity identity)
    : server(std::make_unique<HttpsFixture>(identity)), trust("SSL_CERT_FILE", server->CaFile()) {}

impl::TestHost::Options CatalogueTest::CatalogueOptions() const {
  auto options = OptionsFor(package);
  options.httpRoutes = {{CatalogueHostAndPort(), server->HostAndPort()}};
  return options;
}

void CatalogueTest::PressLoad() {
  host.RunOnUi([] {
    auto button = std::dynamic_pointer_cast<impl::Button>(FindInWindow("LoadFeaturedButton"));
    ASSERT_TRUE(button);
    // As the input layer does: what the click raises goes to the unhandled-error route.
    impl::InvokeGuarded([&] { button->RaiseClick(); });
  });
}

// The time is checked before each try, so a deadline of zero returns false without running the
// condition at all.
bool CatalogueTest::WaitUntil(std::function<bool()> condition, std::chrono::milliseconds deadline) {
  auto const until = std::chrono::steady_clock::now() + deadline;
  while (std::chrono::steady_clock::now() < until) {
    if (host.RunOnUi(condition)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

bool CatalogueTest::WaitUntilRequestsEnd(std::chrono::milliseconds deadline) {
  auto const until = std::chrono::steady_clock::now() + deadline;
  while (std::chrono::steady_clock::now() < until) {
    // The count is read again after the idle wait because work that ran meanwhile on the UI thread
    // may have opened another client. Only zero on both sides of the wait counts as the end.
    if (impl::OpenHttpClientCount() == 0 && host.WaitUntilIdle() && impl::OpenHttpClientCount() == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

std::filesystem::path CatalogueTest::StoreFolder() const { return store.Folder() / "store"; }

std::filesystem::path CatalogueTest::TrustedFolder() const { return store.Folder() / "trusted"; }

void CatalogueTest::TrustPublisher(std::string const& certificatePem) const {
  std::filesystem::create_directories(TrustedFolder());
  // The file name is fixed and opening truncates it, so a second call replaces the publisher of
  // the first.
  std::ofstream file(TrustedFolder() / "publisher.pem", std::ios::binary);
  file << certificatePem;
  ASSERT_TRUE(file.flush()) << "could not write " << (TrustedFolder() / "publisher.pem").string();
}

impl::TestHost::Options CatalogueTest::StoreOptions() const {
  auto options = CatalogueOptions();
  options.packageStore = StoreFolder();
  options.trustedPublishers = TrustedFolder();
  return options;
}

void CatalogueTest::StartWithStoreAndLoad() {
  StartApp(StoreOptions());
  PressLoad();
  ASSERT_TRUE(WaitUntilRequestsEnd());
}

void CatalogueTest::StartAndLoad(std::string catalogue) {
  // Set before the application starts, so that even its first request for the list gets this
  // catalogue.
  server->Respond("/api/apps", JsonReply(std::move(catalogue)));
  StartWithStoreAndLoad();
}

void CatalogueTest::ClickEntry(std::uint32_t index) {
  host.RunOnUi([index] {
    auto list = std::dynamic_pointer_cast<impl::ListView>(FindInWindow("ListViewFeatured"));
    ASSERT_TRUE(list);
    impl::InvokeGuarded([&] { list->RaiseItemClick(index); });
  });
}

void CatalogueTest::ClickInstallButton(std::uint32_t index) {
  host.RunOnUi([index] {
    auto list = std::dynamic_pointer_cast<impl::ListView>(FindInWindow("ListViewFeatured"));
    ASSERT_TRUE(list);
    // The search starts at the element realized for this entry, not at the window, because each
    // entry may have a button of the same name.
    auto button = std::dynamic_pointer_cast<impl::Button>(FindByName(list->Realize(index), "InstallButton"));
    ASSERT_TRUE(button);
    impl::InvokeGuarded([&] { button->RaiseClick(); });
  });
}

std::optional<impl::DialogView> CatalogueTest::WaitForDialog() {
  // The qualified call below picks the free function from Signal.h. Unqualified, the member
  // WaitUntil would be found instead and would run the condition on the UI thread.
  std::optional<impl::DialogView> dialog;
  // Polled from the test's thread: OpenDialog goes to the UI thread itself.
  ::corvanta_test::WaitUntil([&] {
    dialog = host.OpenDialog();
    return dialog.has_value();
  });
  return dialog;
}

bool CatalogueTest::NoDialogNow() {
  // Pending UI work could still open a dialog, so it is let finish before the one look.
  host.WaitUntilIdle();
  return !host.OpenDialog();
}

std::vector<std::shared_ptr<Corvanta::CorvaApp>> CatalogueTest::ListedApps() {
  return host.RunOnUi([] {
    std::vector<std::shared_ptr<Corvanta::CorvaApp>> apps;
    auto list = std::dynamic_pointer_cast<impl::ListView>(FindInWindow("ListViewFeatured"));
    // With no list in the window the loop is skipped and the result is empty. A failed cast still
    // adds a null, which keeps positions equal to the list's indexes.
    for (std::uint32_t i = 0; list && i < list->ItemCount(); ++i) {
      apps.push_back(std::dynamic_pointer_cast<Corvanta::CorvaApp>(list->ItemAt(i).get_abi()));
    }
    return apps;
  });
}

std::vector<std::string> CatalogueTest::ListedNames() {
  std::vector<std::string> names;
  for (auto const& app : ListedApps()) names.push_back(app && app->name ? *app->name : "(none)");
  return names;
}

Reply PackageReply(std::string bytes) {
  return Reply(200, {{"Content-Type", "application/vnd.ms-appx"}}, std::move(bytes));
}

Reply JsonReply(std::string body, int status) {
  return Reply(status, {{"Content-Type", "application/json; charset=utf-8"}}, std::move(body));
}

// Texts go in unescaped, so they must not contain quotes or backslashes. `icon` is inserted as raw
// JSON: the caller supplies the quotes, or passes null without them. For id 3 and name "Chess",
// the record has downloads 30 and downloadurl "Chess.appx".
std::string RecordJson(int id, std::string const& name, std::string const& author, std::string const& icon) {
  return "{\"id\":" + winrt::to_hstring(id) + ",\"name\":\"" + name + "\",\"author\":\"" + author +
         "\",\"description\":\"About " + name + "\",\"icon\":" + icon + ",\"downloadurl\":\"" + name +
         ".appx\",\"downloads\":" + winrt::to_hstring(id * 10) + ",\"capabilities\":\"internetClient\"}";
}

}  // namespace corvanta_test
