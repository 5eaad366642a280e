#pragma once
// The package reader's seeds: packages the package writer makes at fuzz time (a zip
// archive is bytes, not text, so none is committed), signed by a publisher made for the
// run whose certificate goes into a trusted-publisher folder. The good package and one of
// each kind of flaw the package manager must refuse, so the fuzzer starts from every
// refusal.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "PackageWriter.h"

namespace corvanta_fuzz {

// The folder the package target trusts publishers from, when the environment names it.
inline constexpr char const* kTrustedPublishersVariable = "CORVANTA_FUZZ_TRUSTED_PUBLISHERS";
inline constexpr char const* kSeedPublisher = "Corvanta Fuzz Publisher";

// (file name, bytes) of each seed package, signed by `publisher` ("CN=" kSeedPublisher).
std::vector<std::pair<std::string, std::string>> MakePackageSeeds(Corvanta::PackageTool::PublisherKey const& publisher);

// The block map that the signature target's seeds sign, and (file name, bytes) of each of
// those seeds: an AppxSignature.p7s over it by `publisher`, one by SHA-1, and one over
// other bytes.
inline constexpr char const* kSignedBlockMap =
    "<BlockMap HashMethod=\"SHA256\"><File Name=\"AppxManifest.xml\" Size=\"0\" "
    "Digest=\"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855\"/></BlockMap>";
std::vector<std::pair<std::string, std::string>> MakeSignatureSeeds(
    Corvanta::PackageTool::PublisherKey const& publisher);

// Writes the publisher's certificate (no key) into `folder` as a trusted publisher.
void TrustPublisher(Corvanta::PackageTool::PublisherKey const& publisher, std::filesystem::path const& folder);

}  // namespace corvanta_fuzz
