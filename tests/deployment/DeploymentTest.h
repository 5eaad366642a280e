#pragma once
// The setting of the package manager's tests: a trusted HTTPS fixture server that requests
// for localhost:8443 reach, a package store and a trusted-publisher folder of the test's
// own (temporary folders), a test publisher that the folder trusts, and packages made in
// the test by the package writer. At the end every installation and request thread is
// joined and the settings and environment are put back.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "PackageWriter.h"
#include "PublisherCertificate.h"
#include "platform/deployment/DeploymentRuntime.h"
#include "platform/deployment/DeploymentTestSettings.h"
#include "platform/deployment/PackageManager.h"
#include "platform/web/HttpRuntime.h"
#include "platform/web/HttpTestSettings.h"
#include "support/HttpsFixture.h"
#include "support/Signal.h"
#include "support/TemporaryFolder.h"
#include "web/WebTest.h"

namespace corvanta_test {

namespace fs = std::filesystem;
using DeploymentOperation =
    winrt::Windows::Foundation::IAsyncOperationWithProgress<winrt::Windows::Management::Deployment::DeploymentResult,
                                                            winrt::Windows::Management::Deployment::DeploymentProgress>;

inline std::string ReadText(fs::path const& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

inline void WriteText(fs::path const& path, std::string const& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// Every path under `root`, relative, with a folder marked by a trailing slash and a file
// followed by its content: two listings are equal when nothing under root has changed.
inline std::vector<std::string> Listing(fs::path const& root) {
  std::vector<std::string> lines;
  std::error_code error;
  if (!fs::exists(root, error)) return lines;
  for (auto const& item : fs::recursive_directory_iterator(root)) {
    auto const name = fs::relative(item.path(), root).generic_string();
    if (item.is_directory()) {
      lines.push_back(name + "/");
    } else {
      lines.push_back(name + " = " + ReadText(item.path()));
    }
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

// What a test reads from a finished deployment.
struct Ended {
  winrt::Windows::Foundation::AsyncStatus status = winrt::Windows::Foundation::AsyncStatus::Started;
  winrt::hresult errorCode = S_OK;
  winrt::hstring errorText;
  winrt::hresult extendedErrorCode = S_OK;
  bool registered = false;
};

class DeploymentTest : public ::testing::Test {
 public:
  static constexpr char const* kServer = "https://localhost:8443";
  static constexpr char const* kName = "Corvanta.Notes";

  using PackageEntry = Corvanta::PackageTool::PackageEntry;
  using PackageFlaws = Corvanta::PackageTool::PackageFlaws;
  using PublisherKey = Corvanta::PackageTool::PublisherKey;

  DeploymentTest() {
    winrt::impl::HttpTestSettings::SetRoute("localhost:8443", server.HostAndPort());
    winrt::impl::DeploymentTestSettings::Reset();
    winrt::impl::DeploymentTestSettings::SetPackageStore(StoreRoot());
    winrt::impl::DeploymentTestSettings::SetTrustedPublishers(TrustedRoot());
    fs::create_directories(TrustedRoot());
    Trust(Publisher(), "test-publisher.pem");
  }
  ~DeploymentTest() override {
    winrt::impl::ShutdownDeployments();
    winrt::impl::ShutdownHttpRequests();
    winrt::impl::DeploymentTestSettings::Reset();
    winrt::impl::HttpTestSettings::Reset();
  }

  // The publisher the trusted folder trusts, and one it does not: made once per run.
  static PublisherKey const& Publisher() {
    static PublisherKey const key = Corvanta::PackageTool::MakeSelfSignedPublisher("Corvanta Test Publisher");
    return key;
  }
  static std::string PublisherName() { return "CN=Corvanta Test Publisher"; }
  static PublisherKey const& Stranger() {
    static PublisherKey const key = Corvanta::PackageTool::MakeSelfSignedPublisher("Corvanta Stranger");
    return key;
  }

  fs::path StoreRoot() const { return folder.path() / "store"; }
  fs::path TrustedRoot() const { return folder.path() / "trusted"; }
  fs::path PackageFolder() const { return StoreRoot() / kName; }

  void Trust(PublisherKey const& key, std::string const& file) const {
    WriteText(TrustedRoot() / file, key.certificatePem);
  }

  static std::string Manifest(std::string const& version = "1.0.0.0", std::string const& publisher = PublisherName(),
                              std::string const& name = kName) {
    return Corvanta::PackageTool::MakeManifest({name, publisher, version, "Notes"});
  }
  static std::vector<PackageEntry> Payload(std::string const& text = "hello") {
    return {{"readme.txt", text}, {"bin/notes", "#!/bin/sh\necho " + text + "\n", 0100755}};
  }
  // A good package of kName at `version`, signed by the test publisher.
  static std::string Package(std::string const& version = "1.0.0.0", std::string const& text = "hello") {
    return Corvanta::PackageTool::WritePackage(Manifest(version), Payload(text), Publisher());
  }

  // Serves `bytes` at /appx/<file> and returns its address.
  std::string Serve(std::string const& bytes, std::string const& file = "notes.appx") {
    std::string const path = "/appx/" + file;
    server.Respond(path, Reply(200, {{"Content-Type", "application/vnd.ms-appx"}}, bytes));
    return kServer + path;
  }

  static DeploymentOperation Start(std::string const& url) {
    winrt::Windows::Management::Deployment::PackageManager manager;
    return manager.AddPackageAsync(winrt::Windows::Foundation::Uri(url), nullptr,
                                   winrt::Windows::Management::Deployment::DeploymentOptions::None);
  }

  // Waits (with a generous deadline) for the operation to end, through its Completed
  // handler, and reads what it gives.
  static Ended Await(DeploymentOperation const& operation) {
    auto const done = std::make_shared<Signal>();
    operation.Completed([done](auto const&, winrt::Windows::Foundation::AsyncStatus) { done->Raise(); });
    EXPECT_TRUE(done->Wait(std::chrono::seconds(60))) << "the deployment did not end";
    return Read(operation);
  }
  static Ended Read(DeploymentOperation const& operation) {
    Ended ended;
    ended.status = operation.Status();
    ended.errorCode = operation.ErrorCode();
    if (ended.status == winrt::Windows::Foundation::AsyncStatus::Completed ||
        ended.status == winrt::Windows::Foundation::AsyncStatus::Error) {
      auto const result = operation.GetResults();
      ended.errorText = result.ErrorText();
      ended.extendedErrorCode = result.ExtendedErrorCode();
      ended.registered = result.IsRegistered();
    }
    return ended;
  }

  Ended Install(std::string const& bytes) { return Await(Start(Serve(bytes))); }

  // Waits until `condition` holds, with a generous deadline.
  static bool Eventually(std::function<bool()> const& condition) {
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  // The staging folders in the package's folder.
  std::vector<fs::path> StagingFolders() const {
    std::vector<fs::path> found;
    std::error_code error;
    for (auto const& item : fs::directory_iterator(PackageFolder(), error)) {
      if (item.path().filename().string().find(".staging-") != std::string::npos) found.push_back(item.path());
    }
    return found;
  }

  TemporaryFolder folder;
  HttpsFixture server;
  EnvironmentVariable caFile{"SSL_CERT_FILE", server.CaFile()};
  EnvironmentVariable caDirectory{"SSL_CERT_DIR", std::nullopt};
};

}  // namespace corvanta_test
