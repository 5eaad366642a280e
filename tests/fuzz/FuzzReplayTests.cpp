// Every input committed for a fuzz target runs through that target in the regular tests:
// the seed corpus and each input that once crashed, hung or leaked (regressions/). The
// package target's seeds are made here as fuzz.sh makes them, and the good one must pass
// the whole verification, or the fuzzer would never get past the signature.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "FuzzTarget.h"
#include "PackageSeeds.h"
#include "PublisherCertificate.h"
#include "platform/deployment/PackageArchive.h"
#include "platform/deployment/PackageSignature.h"
#include "platform/deployment/PackageVerification.h"
#include "support/TemporaryFolder.h"

// Declares the function that runs one input through a target. JsonReader, for example, gives
// corvanta_fuzz::JsonReaderOne, which the table below points to.
CORVANTA_FUZZ_DECLARE(JsonReader)
CORVANTA_FUZZ_DECLARE(HttpBodyText)
CORVANTA_FUZZ_DECLARE(MarkupLoader)
CORVANTA_FUZZ_DECLARE(PackageArchive)
CORVANTA_FUZZ_DECLARE(PackageManifest)
CORVANTA_FUZZ_DECLARE(BlockMap)
CORVANTA_FUZZ_DECLARE(PackageSignature)
CORVANTA_FUZZ_DECLARE(ToastContent)
CORVANTA_FUZZ_DECLARE(Sanitize)

namespace {

namespace fs = std::filesystem;
using TargetFunction = int (*)(std::uint8_t const*, std::size_t);

// The name is also the folder looked up under corpus and regressions, and the start of the test
// names.
struct Target {
  char const* name;
  TargetFunction run;
};

// A target needs an entry here for its committed inputs to run. A name that matches no folder adds
// no tests and reports no error.
constexpr Target kTargets[] = {
    {"JsonReader", &corvanta_fuzz::JsonReaderOne},
    {"HttpBodyText", &corvanta_fuzz::HttpBodyTextOne},
    {"MarkupLoader", &corvanta_fuzz::MarkupLoaderOne},
    {"PackageArchive", &corvanta_fuzz::PackageArchiveOne},
    {"PackageManifest", &corvanta_fuzz::PackageManifestOne},
    {"BlockMap", &corvanta_fuzz::BlockMapOne},
    {"PackageSignature", &corvanta_fuzz::PackageSignatureOne},
    {"ToastContent", &corvanta_fuzz::ToastContentOne},
    {"Sanitize", &corvanta_fuzz::SanitizeOne},
};

struct Input {
  std::string testName;
  fs::path file;
  TargetFunction run = nullptr;
};

// Shows the path in gtest's output, so a failing input can be found on disk.
void PrintTo(Input const& input, std::ostream* os) { *os << input.file.string(); }

// Binary mode keeps the bytes exactly as committed. A file that cannot be opened reads as an empty
// string, so the caller checks for the file first.
std::string ReadBytes(fs::path const& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Passes the length along with the pointer, so zero bytes inside the input do not cut it short.
int Feed(TargetFunction run, std::string const& bytes) {
  return run(reinterpret_cast<std::uint8_t const*>(bytes.data()), bytes.size());
}

// Test names hold letters, digits and underscores only.
std::string NamePart(std::string const& text) {
  std::string out;
  // The cast matters because isalnum is undefined for negative char values, which bytes above 0x7F
  // can be. Distinct file names can meet here: a-1 and a_1 both give a_1, while gtest needs unique
  // test names.
  for (char c : text) out += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return out;
}

// Builds the parameter list while gtest registers the tests, so the folders are read before any
// test runs.
std::vector<Input> CommittedInputs() {
  std::vector<Input> inputs;
  fs::path const root = CORVANTA_FUZZ_DIR;
  for (auto const& target : kTargets) {
    for (char const* kind : {"corpus", "regressions"}) {
      fs::path const folder = root / kind / target.name;
      std::error_code error;
      // The error_code overload returns false for a missing folder instead of throwing, so a
      // target with no regressions yet is skipped.
      if (!fs::is_directory(folder, error)) continue;
      std::vector<fs::path> files;
      for (auto const& item : fs::directory_iterator(folder)) {
        if (item.is_regular_file()) files.push_back(item.path());
      }
      // Directory iteration has no defined order; sorting keeps the order of tests the same on
      // each machine.
      std::sort(files.begin(), files.end());
      for (auto const& file : files) {
        inputs.push_back(
            {std::string(target.name) + "_" + kind + "_" + NamePart(file.filename().string()), file, target.run});
      }
    }
  }
  return inputs;
}

class CommittedInput : public testing::TestWithParam<Input> {};

TEST_P(CommittedInput, RunsThroughItsTarget) {
  auto const& input = GetParam();
  // Stops here if the file has gone since registration; otherwise the target would be fed an empty
  // input and could pass.
  ASSERT_TRUE(fs::is_regular_file(input.file)) << input.file;
  EXPECT_EQ(Feed(input.run, ReadBytes(input.file)), 0);
}

INSTANTIATE_TEST_SUITE_P(Fuzz, CommittedInput, testing::ValuesIn(CommittedInputs()),
                         [](testing::TestParamInfo<Input> const& param) { return param.param.testName; });

// gtest makes a new fixture for each test, so every test gets its own publisher key and its own
// trusted folder, both ready before SetUp runs.
class PackageSeeds : public testing::Test {
 protected:
  void SetUp() override {
    corvanta_fuzz::TrustPublisher(m_publisher, m_trusted.path());
    // The package target takes only bytes, so the folder of trusted publishers goes through the
    // environment. setenv copies the text, and the 1 replaces a value already set.
    setenv(corvanta_fuzz::kTrustedPublishersVariable, m_trusted.path().c_str(), 1);
  }
  // The variable belongs to the whole process, so it is removed before other tests run. This
  // happens even when an assertion ends the test early.
  void TearDown() override { unsetenv(corvanta_fuzz::kTrustedPublishersVariable); }

  Corvanta::PackageTool::PublisherKey const m_publisher =
      Corvanta::PackageTool::MakeSelfSignedPublisher(corvanta_fuzz::kSeedPublisher);
  corvanta_test::TemporaryFolder const m_trusted{"corvanta-fuzz-replay"};
};

TEST_F(PackageSeeds, RunThroughThePackageTarget) {
  auto const seeds = corvanta_fuzz::MakePackageSeeds(m_publisher);
  // A loop over no seeds would pass without testing anything.
  ASSERT_FALSE(seeds.empty());
  for (auto const& [name, bytes] : seeds) {
    // Adds the seed's name to failures inside the loop, which would otherwise look alike.
    SCOPED_TRACE(name);
    EXPECT_EQ(Feed(&corvanta_fuzz::PackageArchiveOne, bytes), 0);
  }
}

TEST_F(PackageSeeds, SignaturesRunThroughTheSignatureTarget) {
  auto const seeds = corvanta_fuzz::MakeSignatureSeeds(m_publisher);
  ASSERT_FALSE(seeds.empty());
  for (auto const& [name, bytes] : seeds) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Feed(&corvanta_fuzz::PackageSignatureOne, bytes), 0);
  }
}

TEST_F(PackageSeeds, TheGoodSignatureVerifies) {
  auto const seeds = corvanta_fuzz::MakeSignatureSeeds(m_publisher);
  // Relies on the good signature being the first seed.
  ASSERT_EQ(seeds.front().first, "good.p7s");
  // Passes as long as Verify does not throw. The expected publisher is the seed's name with CN= in
  // front.
  winrt::impl::PackageSignature::Verify(seeds.front().second, corvanta_fuzz::kSignedBlockMap,
                                        winrt::hstring("CN=") + corvanta_fuzz::kSeedPublisher, m_trusted.path());
}

TEST_F(PackageSeeds, TheGoodOnePassesVerification) {
  auto const seeds = corvanta_fuzz::MakePackageSeeds(m_publisher);
  auto const good = std::find_if(seeds.begin(), seeds.end(), [](auto const& seed) { return seed.first == "good.zip"; });
  // Has to stop the test, because good is dereferenced on the next line.
  ASSERT_NE(good, seeds.end());
  // The bytes stay in seeds, which outlives the archive.
  winrt::impl::PackageArchive archive(good->second, winrt::impl::kPackageLimits);
  std::optional<winrt::impl::PackageManifest> manifest;
  auto const verified =
      winrt::impl::VerifyPackage(archive, winrt::impl::kPackageLimits, m_trusted.path(), manifest, [] {});
  // Reads the name from the returned manifest, so the check covers what verification hands back as
  // well as its not throwing.
  EXPECT_EQ(verified.manifest.name, "Corvanta.FuzzSample");
}

}  // namespace
