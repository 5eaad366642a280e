// Installations of one package started together. Like the real package manager, which
// queues the deployments of one package, the store's lock makes them one after the other:
// each is judged against what the one before it installed. The store ends with one whole
// version, and every operation ends exactly once: the same package again succeeds without
// changing anything; a lower version after a higher one is refused as a downgrade; other
// contents under the version just installed are refused as such.

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <ostream>

#include "DeploymentTest.h"

namespace {

using namespace corvanta_test;
using winrt::impl::DeploymentTestSettings;
using winrt::Windows::Foundation::AsyncStatus;

struct Contender {
  std::string version;
  std::string text;
  // Before its reply starts; it sets which one reaches the store first (most likely: the
  // outcome allowed does not depend on it).
  std::chrono::milliseconds delay;
};

constexpr std::size_t kWhicheverSucceeds = std::numeric_limits<std::size_t>::max();

struct ConcurrentCase {
  char const* name;
  bool sameAddress;  // every contender downloads the first one's package, from its address
  std::vector<Contender> contenders;
  std::size_t winner;        // whose package the store ends with, or kWhicheverSucceeds
  winrt::hresult loserCode;  // what the others may end with besides success; S_OK: none
};

void PrintTo(ConcurrentCase const& c, std::ostream* os) { *os << c.name; }

class ConcurrentInstall : public DeploymentTest, public ::testing::WithParamInterface<ConcurrentCase> {};

TEST_P(ConcurrentInstall, EndsWithOneWholeVersionAndEachOperationOnce) {
  auto const& c = GetParam();
  std::vector<std::string> packages;
  std::vector<fs::path> references;
  for (std::size_t i = 0; i < c.contenders.size(); ++i) {
    packages.push_back(Package(c.contenders[i].version, c.contenders[i].text));
    // The store this package alone would make.
    fs::path const store = folder.path() / ("reference-" + std::to_string(i));
    DeploymentTestSettings::SetPackageStore(store);
    ASSERT_EQ(Install(packages.back()).status, AsyncStatus::Completed);
    references.push_back(store / kName);
  }
  DeploymentTestSettings::SetPackageStore(StoreRoot());

  std::vector<std::string> urls;
  for (std::size_t i = 0; i < c.contenders.size(); ++i) {
    std::size_t const served = c.sameAddress ? 0 : i;
    std::string const path = "/appx/contender-" + std::to_string(served) + ".appx";
    if (served == i) {
      server.Respond(
          path, Reply(200, {{"Content-Type", "application/vnd.ms-appx"}}, packages[i]).Delayed(c.contenders[i].delay));
    }
    urls.push_back(std::string(kServer) + path);
  }

  struct Watched {
    DeploymentOperation operation{nullptr};
    std::shared_ptr<std::atomic<int>> completions = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<Signal> done = std::make_shared<Signal>();
  };
  std::vector<Watched> watched(c.contenders.size());
  for (std::size_t i = 0; i < watched.size(); ++i) watched[i].operation = Start(urls[i]);
  for (auto& w : watched) {
    w.operation.Completed([completions = w.completions, done = w.done](auto const&, AsyncStatus) {
      ++*completions;
      done->Raise();
    });
  }
  for (auto const& w : watched) ASSERT_TRUE(w.done->Wait(std::chrono::seconds(60))) << "an installation hangs";
  // Every installation thread is joined: a second completion would have come by now.
  winrt::impl::ShutdownDeployments();

  std::optional<std::size_t> succeeded;
  std::size_t successes = 0;
  for (std::size_t i = 0; i < watched.size(); ++i) {
    SCOPED_TRACE("contender " + std::to_string(i));
    EXPECT_EQ(watched[i].completions->load(), 1);
    auto const ended = Read(watched[i].operation);
    if (ended.status == AsyncStatus::Completed) {
      EXPECT_TRUE(ended.registered);
      ++successes;
      if (!succeeded) succeeded = i;
      continue;
    }
    EXPECT_EQ(ended.status, AsyncStatus::Error);
    EXPECT_NE(c.loserCode, S_OK) << "it had to succeed: " << ended.errorText;
    EXPECT_EQ(ended.errorCode, c.loserCode) << ended.errorText;
    EXPECT_NE(i, c.winner) << ended.errorText;
    EXPECT_NE(ended.errorText.find("The package Corvanta.Notes " + c.contenders[i].version), std::string::npos)
        << ended.errorText;
  }
  ASSERT_TRUE(succeeded) << "none succeeded";
  // Two contents of one version: the second to reach the store finds the first there.
  if (c.winner == kWhicheverSucceeds) {
    EXPECT_EQ(successes, 1u);
  }
  std::size_t const winner = c.winner == kWhicheverSucceeds ? *succeeded : c.winner;
  EXPECT_EQ(Listing(PackageFolder()), Listing(references[winner]));
}

using std::chrono::milliseconds;

INSTANTIATE_TEST_SUITE_P(
    Cases, ConcurrentInstall,
    ::testing::Values(ConcurrentCase{"SameAddressTwice",
                                     true,
                                     {{"1.0.0.0", "hello", milliseconds(100)}, {"1.0.0.0", "hello", milliseconds(100)}},
                                     0,
                                     S_OK},
                      ConcurrentCase{"SameAddressFourTimes",
                                     true,
                                     {{"1.0.0.0", "hello", milliseconds(100)},
                                      {"1.0.0.0", "hello", milliseconds(100)},
                                      {"1.0.0.0", "hello", milliseconds(100)},
                                      {"1.0.0.0", "hello", milliseconds(100)}},
                                     0,
                                     S_OK},
                      ConcurrentCase{"LowerVersionFirst",
                                     false,
                                     {{"1.0.0.0", "old", milliseconds(0)}, {"1.1.0.0", "new", milliseconds(150)}},
                                     1,
                                     ERROR_INSTALL_PACKAGE_DOWNGRADE},
                      ConcurrentCase{"HigherVersionFirst",
                                     false,
                                     {{"1.0.0.0", "old", milliseconds(150)}, {"1.1.0.0", "new", milliseconds(0)}},
                                     1,
                                     ERROR_INSTALL_PACKAGE_DOWNGRADE},
                      ConcurrentCase{"TwoVersionsTogether",
                                     false,
                                     {{"1.0.0.0", "old", milliseconds(50)}, {"1.1.0.0", "new", milliseconds(50)}},
                                     1,
                                     ERROR_INSTALL_PACKAGE_DOWNGRADE},
                      ConcurrentCase{"SameVersionOtherContents",
                                     false,
                                     {{"1.0.0.0", "one", milliseconds(50)}, {"1.0.0.0", "other", milliseconds(50)}},
                                     kWhicheverSucceeds,
                                     ERROR_PACKAGE_ALREADY_EXISTS}),
    [](auto const& tested) { return std::string(tested.param.name); });

}  // namespace
