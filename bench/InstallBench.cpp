// Installing a 50 MiB package with the package manager: downloaded over HTTPS from the
// in-process server on loopback, verified (signature, block map, every entry's SHA-256),
// unpacked into a staging folder and made current, into a store of its own for every
// iteration. The payload is pseudo-random bytes, so the archive is as large as its
// content. The floor, in the same loop, is libzip alone extracting the same archive from
// memory into a temporary folder (x_libzip); libcurl fetching the same URL is timed too,
// and so is SHA-256 over the same bytes (the verification hashes every entry), so that
// x_floor sets the installation against a download, a hash and an extraction together.
//
//   install_bench --benchmark_counters_tabular=true

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <zip.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "CatalogueText.h"
#include "LibzipBaseline.h"
#include "ManualTiming.h"
#include "PackageWriter.h"
#include "PublisherCertificate.h"
#include "platform/deployment/DeploymentRuntime.h"
#include "platform/deployment/DeploymentTestSettings.h"
#include "platform/deployment/PackageManager.h"
#include "platform/deployment/Sha256.h"
#include "platform/web/HttpRuntime.h"
#include "platform/web/HttpTestSettings.h"
#include "support/HttpsFixture.h"
#include "support/Signal.h"
#include "support/TemporaryFolder.h"

namespace {

using corvanta_bench::Clock;
using corvanta_bench::Decimal;
using corvanta_bench::Seconds;
namespace fs = std::filesystem;
namespace tool = Corvanta::PackageTool;
using winrt::Windows::Foundation::AsyncStatus;

// 50 entries of 1,048,576 bytes make a payload of 52,428,800 bytes.
constexpr std::size_t kEntries = 50;
constexpr std::size_t kEntryBytes = std::size_t{1} << 20;
constexpr char const* kServerHost = "localhost:8443";
constexpr char const* kPackagePath = "/appx/bench.appx";

// Sets a variable for the lifetime of the object, or removes it when the value is null, and then
// puts the earlier state back.
class EnvironmentVariable {
 public:
  EnvironmentVariable(char const* name, char const* value) : m_name(name) {
    // Copied at once, because the pointer from getenv may not survive the setenv below. An empty
    // optional records that the variable was absent, which differs from set but empty.
    if (char const* old = std::getenv(name)) m_old = old;
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~EnvironmentVariable() {
    if (m_old) {
      ::setenv(m_name, m_old->c_str(), 1);
    } else {
      ::unsetenv(m_name);
    }
  }
  EnvironmentVariable(EnvironmentVariable const&) = delete;
  EnvironmentVariable& operator=(EnvironmentVariable const&) = delete;

 private:
  // Only the pointer is kept, so the name must outlive the object; the callers pass literals.
  char const* m_name;
  std::optional<std::string> m_old;
};

tool::PublisherKey const& Publisher() {
  // One key serves the whole run: it signs the package, and its certificate is the one placed in
  // the trusted folder. A second self-signed key would not match the first one's signature.
  static tool::PublisherKey const key = tool::MakeSelfSignedPublisher("Corvanta Bench Publisher");
  return key;
}

// Made once per run: 50 entries of 1 MiB of pseudo-random bytes each, in a few folders.
std::string const& LargePackage() {
  static std::string const package = [] {
    corvanta_bench::Random random(0x5DEECE66DULL);
    std::vector<tool::PackageEntry> payload;
    for (std::size_t i = 0; i < kEntries; ++i) {
      std::string bytes(kEntryBytes, '\0');
      // Fills whole 8-byte words, 131,072 per entry, so kEntryBytes must stay a multiple of 8 or
      // the last copy would run past the string.
      for (std::size_t at = 0; at < bytes.size(); at += 8) {
        std::uint64_t const word = random.Next();
        std::memcpy(bytes.data() + at, &word, 8);
      }
      // The remainder spreads the entries over five folders: entry 7 becomes data/part2/blob7.bin.
      payload.push_back({"data/part" + Decimal(static_cast<std::int64_t>(i % 5)) + "/blob" +
                             Decimal(static_cast<std::int64_t>(i)) + ".bin",
                         std::move(bytes)});
    }
    // The publisher is the name given to MakeSelfSignedPublisher with CN= in front. An appx
    // manifest's publisher has to match the subject of the signing certificate, so change the two
    // together.
    auto const manifest = tool::MakeManifest({"Corvanta.Bench", "CN=Corvanta Bench Publisher", "1.0.0.0", "Bench"});
    return tool::WritePackage(manifest, payload, Publisher());
  }();
  return package;
}

// libzip alone: every entry of the archive written under `folder`.
void ExtractWithLibzip(std::string const& bytes, fs::path const& folder) {
  zip_t* archive = corvanta_bench::OpenArchiveInMemory(bytes);
  // One buffer is reused for each entry, so a 1 MiB entry takes at least four reads and is never
  // held whole here.
  std::vector<char> buffer(256 * 1024);
  zip_int64_t const entries = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < entries; ++i) {
    fs::path const target = folder / zip_get_name(archive, static_cast<zip_uint64_t>(i), 0);
    // fopen makes no folders, so the entry's parent must exist first.
    fs::create_directories(target.parent_path());
    zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
    std::unique_ptr<std::FILE, decltype(&std::fclose)> out(std::fopen(target.c_str(), "wb"), &std::fclose);
    if (!file || !out) throw std::runtime_error("libzip could not extract " + target.string());
    zip_int64_t read = 0;
    while ((read = zip_fread(file, buffer.data(), buffer.size())) > 0) {
      std::fwrite(buffer.data(), 1, static_cast<std::size_t>(read), out.get());
    }
    zip_fclose(file);
  }
  zip_close(archive);
}

std::size_t CountBytes(char*, std::size_t size, std::size_t count, void* total) {
  *static_cast<std::size_t*>(total) += size * count;
  // libcurl takes any count other than the one it passed as a write error and ends the transfer.
  // The bytes are only counted, so the timing includes no storage.
  return size * count;
}

std::size_t FetchWithCurl(std::string const& url, std::string const& hostAndPort, std::string const& caFile) {
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) throw std::runtime_error("curl_easy_init failed");
  // Forms libcurl's HOST:PORT:CONNECT-TO-HOST:CONNECT-TO-PORT entry. The URL keeps localhost:8443,
  // which the certificate is checked against, while the connection goes to the address the fixture
  // listens on.
  std::string connectTo = kServerHost;
  connectTo += ':';
  connectTo += hostAndPort;
  // libcurl does not copy this list, so it has to live until the transfer has ended.
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> routes(curl_slist_append(nullptr, connectTo.c_str()),
                                                                     &curl_slist_free_all);
  std::size_t total = 0;
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_CONNECT_TO, routes.get());
  curl_easy_setopt(curl.get(), CURLOPT_CAINFO, caFile.c_str());
  // Keeps libcurl from using signals, which are unsuitable in a process with several threads.
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &CountBytes);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &total);
  if (CURLcode const code = curl_easy_perform(curl.get()); code != CURLE_OK) {
    throw std::runtime_error(std::string("libcurl could not fetch the package: ") + curl_easy_strerror(code));
  }
  return total;
}

// Installs from `url` and waits for the end; an error unless it was installed.
void Install(std::string const& url) {
  winrt::Windows::Management::Deployment::PackageManager manager;
  auto const operation = manager.AddPackageAsync(winrt::Windows::Foundation::Uri(url), nullptr,
                                                 winrt::Windows::Management::Deployment::DeploymentOptions::None);
  // The handler shares ownership of the signal, so if the wait times out and this function throws,
  // a late completion still raises a live object.
  auto const done = std::make_shared<corvanta_test::Signal>();
  operation.Completed([done](auto const&, AsyncStatus) { done->Raise(); });
  if (!done->Wait(std::chrono::seconds(60))) throw std::runtime_error("the installation did not end in a minute");
  // The signal tells only that the operation ended; failure and cancellation end it too, so the
  // status decides.
  if (operation.Status() != AsyncStatus::Completed) {
    throw std::runtime_error("the installation failed: " + std::string(operation.GetResults().ErrorText()));
  }
}

void InstallLargePackage(benchmark::State& state) {
  // The package, server, trust settings and route are prepared before the loop, so their cost
  // enters no measurement. An exception from the setup or a round marks the benchmark as failed
  // and does not end the process.
  try {
    std::string const& package = LargePackage();
    corvanta_test::HttpsFixture server;
    server.Respond(kPackagePath, corvanta_test::Reply(200, {{"Content-Type", "application/vnd.ms-appx"}}, package));
    // OpenSSL finds its default trusted certificates through these two variables. The fixture's
    // authority replaces the file, and any inherited directory is hidden; both return to their
    // former state when the try block ends.
    EnvironmentVariable const caFile("SSL_CERT_FILE", server.CaFile().c_str());
    EnvironmentVariable const caDirectory("SSL_CERT_DIR", nullptr);
    // Gives the platform's HTTP client the same redirection that FetchWithCurl sets up for
    // libcurl, so both can use one URL.
    winrt::impl::HttpTestSettings::SetRoute(kServerHost, server.HostAndPort());
    corvanta_test::TemporaryFolder const work("corvanta-install-bench");
    fs::create_directories(work.path() / "trusted");
    // The temporary stream closes at the end of this statement, so the certificate is on disk
    // before the folder is named as trusted.
    std::ofstream(work.path() / "trusted" / "publisher.pem", std::ios::binary) << Publisher().certificatePem;
    winrt::impl::DeploymentTestSettings::Reset();
    winrt::impl::DeploymentTestSettings::SetTrustedPublishers(work.path() / "trusted");
    std::string const url = std::string("https://") + kServerHost + kPackagePath;

    Clock::duration installing{};
    Clock::duration extracting{};
    Clock::duration fetching{};
    Clock::duration hashing{};
    std::int64_t round = 0;
    for (auto _ : state) {
      fs::path const store = work.path() / ("store" + Decimal(round));
      fs::path const extracted = work.path() / ("extracted" + Decimal(round));
      ++round;
      // Set before each installation, so that every round starts with an empty store and does not
      // meet the package from the round before.
      winrt::impl::DeploymentTestSettings::SetPackageStore(store);

      auto start = Clock::now();
      Install(url);
      auto const elapsed = Clock::now() - start;
      installing += elapsed;
      // Only the installation is reported as the iteration's time; the three reference passes
      // below go into the counters alone.
      state.SetIterationTime(Seconds(elapsed));

      start = Clock::now();
      ExtractWithLibzip(package, extracted);
      extracting += Clock::now() - start;

      start = Clock::now();
      // A matching size shows that the reference fetch moved the whole package, so its time is
      // comparable.
      if (FetchWithCurl(url, server.HostAndPort(), server.CaFile()) != package.size()) {
        throw std::runtime_error("libcurl got a package of another size");
      }
      fetching += Clock::now() - start;

      start = Clock::now();
      // The digest is otherwise unused; this keeps the compiler from removing the hash being
      // timed.
      benchmark::DoNotOptimize(winrt::impl::Sha256::Of(package).data());
      hashing += Clock::now() - start;

      // Deleting the folders falls outside the clock spans above, and the pause keeps it out of
      // the library's own timers. It also limits disk use to one round's output.
      state.PauseTiming();
      fs::remove_all(store);
      fs::remove_all(extracted);
      state.ResumeTiming();
    }
    double const n = static_cast<double>(state.iterations());
    state.counters["package_MB"] = static_cast<double>(package.size()) / 1e6;
    // Sums become averages in milliseconds: 1.5 s over 5 rounds gives 300.
    state.counters["install_ms"] = Seconds(installing) * 1e3 / n;
    state.counters["libzip_ms"] = Seconds(extracting) * 1e3 / n;
    state.counters["curl_ms"] = Seconds(fetching) * 1e3 / n;
    state.counters["x_libzip"] = Seconds(installing) / Seconds(extracting);
    state.counters["sha256_ms"] = Seconds(hashing) * 1e3 / n;
    // The ratios use the sums directly, since the round count cancels out. With averages of 300 ms
    // to install, 100 to extract, 60 to fetch and 40 to hash, x_libzip is 3 and x_floor is 300 /
    // 200 = 1.5.
    state.counters["x_floor"] = Seconds(installing) / Seconds(extracting + fetching + hashing);
  } catch (std::exception const& error) {
    state.SkipWithError(error.what());
  }
  // Reached after success and failure alike. Deployments stop before the HTTP requests they
  // download with, and the test settings are reset only after both.
  winrt::impl::ShutdownDeployments();
  winrt::impl::ShutdownHttpRequests();
  winrt::impl::DeploymentTestSettings::Reset();
  winrt::impl::HttpTestSettings::Reset();
}

// The fixed count keeps the library from choosing its own number of these long rounds.
// UseManualTime is what makes it read the value given to SetIterationTime.
BENCHMARK(InstallLargePackage)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Before any thread starts, as the process entry does.
  winrt::impl::InitializeHttp();
  benchmark::Initialize(&argc, argv);
  // Initialize removes the flags it knows from argv, so anything left over is a mistyped option
  // and ends the run before any measurement.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
