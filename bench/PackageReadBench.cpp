// Reading and verifying a package of N entries, as the package manager does before it
// unpacks anything: the archive's directory checked, the signature verified against the
// trusted publisher, the block map read and matched to the archive, and every entry's
// size and SHA-256 checked. The entries are tiny, so the per-entry work is all there is:
// a lookup or a list scan per entry would show as a bend in the fit. The floor, in the same
// loop, is libzip alone opening the same bytes, reading every entry and hashing it
// (x_libzip_sha); the complexity report fits time to N (entries).
//
//   package_read_bench --benchmark_counters_tabular=true

#include <benchmark/benchmark.h>

#include <zip.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "CatalogueText.h"
#include "LibzipBaseline.h"
#include "ManualTiming.h"
#include "PackageWriter.h"
#include "PublisherCertificate.h"
#include "platform/deployment/PackageArchive.h"
#include "platform/deployment/PackageFormat.h"
#include "platform/deployment/PackageVerification.h"
#include "platform/deployment/Sha256.h"
#include "support/TemporaryFolder.h"

namespace {

using corvanta_bench::Clock;
using corvanta_bench::Decimal;
using corvanta_bench::Seconds;
namespace fs = std::filesystem;
namespace tool = Corvanta::PackageTool;

tool::PublisherKey const& Publisher() {
  static tool::PublisherKey const key = tool::MakeSelfSignedPublisher("Corvanta Bench Publisher");
  return key;
}

// `count` payload entries of a few bytes each, spread over a hundred folders.
std::string TinyEntryPackage(std::int64_t count) {
  std::vector<tool::PackageEntry> payload;
  for (std::int64_t i = 0; i < count; ++i) {
    payload.push_back({"assets/group" + Decimal(i % 100) + "/entry" + Decimal(i) + ".txt", "entry " + Decimal(i)});
  }
  auto const manifest = tool::MakeManifest({"Corvanta.Bench", "CN=Corvanta Bench Publisher", "1.0.0.0", "Bench"});
  return tool::WritePackage(manifest, payload, Publisher());
}

// What libzip alone does with the same bytes: every entry read and hashed.
std::size_t ReadWithLibzip(std::string const& bytes) {
  zip_t* archive = corvanta_bench::OpenArchiveInMemory(bytes);
  std::size_t digests = 0;
  std::vector<char> buffer(64 * 1024);
  zip_int64_t const entries = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < entries; ++i) {
    zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
    if (!file) throw std::runtime_error("libzip could not open an entry");
    winrt::impl::Sha256 digest;
    zip_int64_t read = 0;
    while ((read = zip_fread(file, buffer.data(), buffer.size())) > 0) {
      digest.Update(std::string_view(buffer.data(), static_cast<std::size_t>(read)));
    }
    zip_fclose(file);
    digests += digest.HexDigest().size();
  }
  zip_close(archive);
  return digests;
}

void VerifyTinyEntries(benchmark::State& state) {
  std::string const package = TinyEntryPackage(state.range(0));
  corvanta_test::TemporaryFolder const trusted("corvanta-bench-trust");
  std::ofstream(trusted.path() / "publisher.pem", std::ios::binary) << Publisher().certificatePem;

  Clock::duration verifying{};
  Clock::duration floor{};
  for (auto _ : state) {
    auto start = Clock::now();
    benchmark::DoNotOptimize(ReadWithLibzip(package));
    floor += Clock::now() - start;

    start = Clock::now();
    winrt::impl::PackageArchive archive(std::string_view(package), winrt::impl::kPackageLimits);
    std::optional<winrt::impl::PackageManifest> manifest;
    auto const verified =
        winrt::impl::VerifyPackage(archive, winrt::impl::kPackageLimits, trusted.path(), manifest, [] {});
    benchmark::DoNotOptimize(verified.blockMapDigest.data());
    auto const elapsed = Clock::now() - start;
    verifying += elapsed;
    state.SetIterationTime(Seconds(elapsed));
  }
  state.SetComplexityN(state.range(0));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
  state.counters["package_KB"] = static_cast<double>(package.size()) / 1e3;
  state.counters["x_libzip_sha"] = Seconds(verifying) / Seconds(floor);
  state.counters["us_per_entry"] =
      Seconds(verifying) * 1e6 / static_cast<double>(state.iterations()) / static_cast<double>(state.range(0));
}

// Up to the format's bound of 10,000 entries, the manifest, block map and signature included.
BENCHMARK(VerifyTinyEntries)
    ->Arg(100)
    ->Arg(300)
    ->Arg(1000)
    ->Arg(3000)
    ->Arg(9997)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace
