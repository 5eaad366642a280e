// A deployment as an operation: what AddPackageAsync refuses at once, scripted outcomes,
// when its Completed handler runs, and how it ends when canceled or when the run ends.

#include <gtest/gtest.h>

#include <ostream>

#include <atomic>
#include <thread>

#include "DeploymentTest.h"
#include "support/HresultAssert.h"

namespace {

using namespace corvanta_test;
using winrt::impl::DeploymentFault;
using winrt::impl::DeploymentTestSettings;
using winrt::impl::ScriptedDeployment;
using winrt::Windows::Foundation::AsyncStatus;
using winrt::Windows::Foundation::Uri;
using winrt::Windows::Foundation::Collections::IIterable;
using winrt::Windows::Management::Deployment::DeploymentOptions;
using winrt::Windows::Management::Deployment::PackageManager;

class Operation : public DeploymentTest {
 protected:
  std::string const url = std::string(kServer) + "/appx/notes.appx";
};

// Requests that are refused before anything starts.
struct AtOnceCase {
  char const* name;
  std::function<void()> call;
  winrt::hresult code;
  char const* messagePart;
};

void PrintTo(AtOnceCase const& c, std::ostream* os) { *os << c.name; }

class RefusedAtOnce : public Operation, public ::testing::WithParamInterface<AtOnceCase> {};

TEST_P(RefusedAtOnce, ThrowsAndSendsNothing) {
  auto const& c = GetParam();
  EXPECT_THROW_HRESULT(c.call(), c.code, c.messagePart);
  EXPECT_TRUE(server.Requests().empty());
  EXPECT_FALSE(fs::exists(StoreRoot()));
}

void AddWith(char const* address, DeploymentOptions options) {
  PackageManager().AddPackageAsync(Uri(address), nullptr, options);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedAtOnce,
    ::testing::Values(
        AtOnceCase{"NullAddress", [] { PackageManager().AddPackageAsync(nullptr, nullptr, DeploymentOptions::None); },
                   E_POINTER, "was given null"},
        AtOnceCase{"PlainHttp", [] { AddWith("http://localhost:8443/appx/notes.appx", DeploymentOptions::None); },
                   E_INVALIDARG, "its scheme is \"http\""},
        AtOnceCase{"FileAddress", [] { AddWith("file:///tmp/notes.appx", DeploymentOptions::None); }, E_INVALIDARG,
                   "its scheme is \"file\""},
        AtOnceCase{"DevelopmentMode",
                   [] { AddWith("https://localhost:8443/appx/notes.appx", DeploymentOptions::DevelopmentMode); },
                   E_INVALIDARG, "does not take the deployment options 2"},
        AtOnceCase{"InstallAllResources",
                   [] { AddWith("https://localhost:8443/appx/notes.appx", DeploymentOptions::InstallAllResources); },
                   E_INVALIDARG, "deployment options 32"},
        AtOnceCase{"ForceShutdownWithAnotherOption",
                   [] {
                     AddWith("https://localhost:8443/appx/notes.appx",
                             DeploymentOptions::ForceApplicationShutdown | DeploymentOptions::DevelopmentMode);
                   },
                   E_INVALIDARG, "deployment options 3"},
        AtOnceCase{
            "UnknownOption",
            [] { AddWith("https://localhost:8443/appx/notes.appx", static_cast<DeploymentOptions>(0x80000000)); },
            E_INVALIDARG, "deployment options 2147483648"},
        AtOnceCase{"DependencyPackages",
                   [] {
                     PackageManager().AddPackageAsync(
                         Uri("https://localhost:8443/appx/notes.appx"),
                         IIterable<Uri>(std::vector<Uri>{Uri("https://localhost:8443/appx/framework.appx")}),
                         DeploymentOptions::None);
                   },
                   E_NOTIMPL, "without dependencies"}),
    [](auto const& tested) { return std::string(tested.param.name); });

// What AddPackageAsync accepts: both allowed options, and no or an empty dependency list.
struct AcceptedCase {
  char const* name;
  DeploymentOptions options;
  bool emptyDependencyList;
};

void PrintTo(AcceptedCase const& c, std::ostream* os) { *os << c.name; }

class Accepted : public Operation, public ::testing::WithParamInterface<AcceptedCase> {};

TEST_P(Accepted, Installs) {
  auto const& c = GetParam();
  Serve(Package());
  IIterable<Uri> const dependencies = c.emptyDependencyList ? IIterable<Uri>(std::vector<Uri>{}) : nullptr;
  auto const operation = PackageManager().AddPackageAsync(Uri(url), dependencies, c.options);
  auto const ended = Await(operation);
  EXPECT_EQ(ended.status, AsyncStatus::Completed) << ended.errorText;
}

INSTANTIATE_TEST_SUITE_P(Cases, Accepted,
                         ::testing::Values(AcceptedCase{"None", DeploymentOptions::None, false},
                                           AcceptedCase{"ForceApplicationShutdown",
                                                        DeploymentOptions::ForceApplicationShutdown, false},
                                           AcceptedCase{"EmptyDependencyList", DeploymentOptions::None, true}),
                         [](auto const& tested) { return std::string(tested.param.name); });

// Scripted outcomes, and when the Completed handler is set: before the end, racing it from
// another thread, after it. The handler runs exactly once whatever the timing.
enum class When { Before, During, After };

struct CompletionCase {
  char const* name;
  When when;
  ScriptedDeployment script;  // for Before: the installation is paused and then canceled
};

void PrintTo(CompletionCase const& c, std::ostream* os) { *os << c.name; }

class Completion : public Operation, public ::testing::WithParamInterface<CompletionCase> {
 protected:
  struct Calls {
    std::atomic<int> count{0};
    std::atomic<AsyncStatus> status{AsyncStatus::Started};
    std::atomic<std::thread::id> thread{};
    Signal done;
  };

  static void Observe(DeploymentOperation const& operation, std::shared_ptr<Calls> const& calls) {
    operation.Completed([calls](auto const&, AsyncStatus status) {
      calls->status = status;
      calls->thread = std::this_thread::get_id();
      ++calls->count;
      calls->done.Raise();
    });
  }

  // What the scripted outcome must give the operation's reader.
  static void ExpectScripted(DeploymentOperation const& operation, ScriptedDeployment const& script) {
    auto const ended = Read(operation);
    EXPECT_EQ(ended.status, script.status);
    if (script.status == AsyncStatus::Canceled) {
      EXPECT_THROW_HRESULT(operation.GetResults(), ERROR_CANCELLED_HRESULT, "canceled");
      return;
    }
    EXPECT_EQ(ended.errorCode, script.errorCode);
    EXPECT_EQ(ended.extendedErrorCode, script.errorCode);
    EXPECT_EQ(ended.errorText, script.errorText);
    EXPECT_EQ(ended.registered, script.status == AsyncStatus::Completed);
  }
};

TEST_P(Completion, HandlerRunsExactlyOnce) {
  auto const& c = GetParam();
  auto const self = std::this_thread::get_id();
  switch (c.when) {
    case When::Before: {
      Serve(Package());
      DeploymentTestSettings::InjectFault(DeploymentFault::PauseMidUnpack);
      auto const operation = Start(url);
      ASSERT_TRUE(Eventually([&] { return StagingFolders().size() == 1; }));
      auto const calls = std::make_shared<Calls>();
      Observe(operation, calls);
      EXPECT_EQ(calls->count, 0);
      operation.Cancel();
      ASSERT_TRUE(calls->done.Wait());
      EXPECT_EQ(calls->status.load(), AsyncStatus::Canceled);
      EXPECT_NE(calls->thread.load(), self) << "the handler ran on the thread that set it";
      winrt::impl::ShutdownDeployments();  // joins the installation thread
      EXPECT_EQ(calls->count, 1);
      break;
    }
    case When::During:
      // Bounded: enough rounds for the setting thread to meet the end in all its phases.
      for (int round = 0; round < 50; ++round) {
        DeploymentTestSettings::ScriptOutcome(c.script);
        auto const operation = Start(url);
        auto const calls = std::make_shared<Calls>();
        std::thread setter([&] { Observe(operation, calls); });
        setter.join();
        ASSERT_TRUE(calls->done.Wait()) << "round " << round;
        winrt::impl::ShutdownDeployments();
        ASSERT_EQ(calls->count, 1) << "round " << round;
        EXPECT_EQ(calls->status.load(), c.script.status);
        ExpectScripted(operation, c.script);
      }
      break;
    case When::After: {
      DeploymentTestSettings::ScriptOutcome(c.script);
      auto const operation = Start(url);
      ASSERT_TRUE(Eventually([&] { return operation.Status() != AsyncStatus::Started; }));
      auto const calls = std::make_shared<Calls>();
      Observe(operation, calls);
      // At once, on the setting thread.
      EXPECT_EQ(calls->count, 1);
      EXPECT_EQ(calls->thread.load(), self);
      EXPECT_EQ(calls->status.load(), c.script.status);
      ExpectScripted(operation, c.script);
      break;
    }
  }
  // A scripted installation touches neither the network nor the store.
  if (c.when != When::Before) {
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_FALSE(fs::exists(StoreRoot()));
  }
}

ScriptedDeployment const kCompleted{AsyncStatus::Completed, S_OK, {}};
ScriptedDeployment const kFailed{AsyncStatus::Error, ERROR_INSTALL_NETWORK_FAILURE,
                                 "The package from https://localhost:8443/appx/notes.appx could not be installed: "
                                 "scripted."};
ScriptedDeployment const kCanceled{AsyncStatus::Canceled, S_OK, {}};

INSTANTIATE_TEST_SUITE_P(Cases, Completion,
                         ::testing::Values(CompletionCase{"BeforeTheEnd", When::Before, {}},
                                           CompletionCase{"RacingCompleted", When::During, kCompleted},
                                           CompletionCase{"RacingError", When::During, kFailed},
                                           CompletionCase{"RacingCanceled", When::During, kCanceled},
                                           CompletionCase{"AfterCompleted", When::After, kCompleted},
                                           CompletionCase{"AfterError", When::After, kFailed},
                                           CompletionCase{"AfterCanceled", When::After, kCanceled}),
                         [](auto const& tested) { return std::string(tested.param.name); });

TEST_F(Operation, ScriptedOutcomesAreTakenInTurn) {
  DeploymentTestSettings::ScriptOutcome(kFailed, 2);
  DeploymentTestSettings::ScriptOutcome(kCompleted);
  EXPECT_EQ(Await(Start(url)).errorCode, kFailed.errorCode);
  EXPECT_EQ(Await(Start(url)).errorCode, kFailed.errorCode);
  EXPECT_EQ(Await(Start(url)).status, AsyncStatus::Completed);
  // The script is used up: the next one is real.
  Serve(Package());
  EXPECT_EQ(Await(Start(url)).status, AsyncStatus::Completed);
  EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(Operation, SecondCompletedAssignmentFailsBeforeAndAfterTheEnd) {
  Serve(Package());
  DeploymentTestSettings::InjectFault(DeploymentFault::PauseMidUnpack);
  auto const operation = Start(url);
  auto const calls = std::make_shared<std::atomic<int>>(0);
  operation.Completed([calls](auto const&, AsyncStatus) { ++*calls; });
  EXPECT_THROW_HRESULT(operation.Completed([](auto const&, AsyncStatus) {}), E_ILLEGAL_DELEGATE_ASSIGNMENT,
                       "can be set only once");
  operation.Cancel();
  winrt::impl::ShutdownDeployments();
  EXPECT_THROW_HRESULT(operation.Completed([](auto const&, AsyncStatus) {}), E_ILLEGAL_DELEGATE_ASSIGNMENT,
                       "can be set only once");
  EXPECT_EQ(*calls, 1);
}

// Ending an installation mid-way: by Cancel or by the end of the run, while it downloads
// (the server is slow to answer) or while it unpacks. It ends as Canceled, removes its
// staging folder and leaves the installed version current.
enum class Stop { Cancel, EndOfRun };
enum class Phase { Downloading, Unpacking };

struct StopCase {
  char const* name;
  Stop stop;
  Phase phase;
};

void PrintTo(StopCase const& c, std::ostream* os) { *os << c.name; }

class StoppedMidway : public Operation, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StoppedMidway, EndsCanceledAndLeavesNothing) {
  auto const& c = GetParam();
  ASSERT_EQ(Await(Start(Serve(Package("1.0.0.0", "old"), "old.appx"))).status, AsyncStatus::Completed);
  auto const before = Listing(StoreRoot());

  if (c.phase == Phase::Downloading) {
    // Answered only when the fixture stops.
    server.Respond("/appx/notes.appx", Reply(200, {}, Package("1.1.0.0")).Delayed(std::chrono::minutes(5)));
  } else {
    Serve(Package("1.1.0.0"));
    DeploymentTestSettings::InjectFault(DeploymentFault::PauseMidUnpack);
  }
  auto const operation = Start(url);
  if (c.phase == Phase::Downloading) {
    ASSERT_TRUE(server.WaitForRequests(2));
  } else {
    ASSERT_TRUE(Eventually([&] { return StagingFolders().size() == 1; }));
  }

  if (c.stop == Stop::Cancel) {
    operation.Cancel();
    ASSERT_EQ(Await(operation).status, AsyncStatus::Canceled);
  } else {
    ASSERT_TRUE(FinishesBeforeDeadline([] { winrt::impl::ShutdownDeployments(); }));
    // Its thread has been joined: it has ended already.
    EXPECT_EQ(operation.Status(), AsyncStatus::Canceled);
  }
  EXPECT_EQ(operation.ErrorCode(), ERROR_CANCELLED_HRESULT);
  EXPECT_THROW_HRESULT(operation.GetResults(), ERROR_CANCELLED_HRESULT, "canceled");
  winrt::impl::ShutdownDeployments();
  EXPECT_EQ(Listing(StoreRoot()), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, StoppedMidway,
                         ::testing::Values(StopCase{"CancelWhileDownloading", Stop::Cancel, Phase::Downloading},
                                           StopCase{"CancelWhileUnpacking", Stop::Cancel, Phase::Unpacking},
                                           StopCase{"EndOfRunWhileDownloading", Stop::EndOfRun, Phase::Downloading},
                                           StopCase{"EndOfRunWhileUnpacking", Stop::EndOfRun, Phase::Unpacking}),
                         [](auto const& tested) { return std::string(tested.param.name); });

TEST_F(Operation, InstallationsWorkAgainAfterTheEndOfARun) {
  winrt::impl::ShutdownDeployments();
  EXPECT_EQ(Install(Package()).status, AsyncStatus::Completed);
}

}  // namespace
