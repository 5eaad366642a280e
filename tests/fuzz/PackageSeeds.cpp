/*
 * Makes the fuzzers' starting inputs as (file name, bytes) pairs: whole packages, and signatures
 * taken back out of packages. Both makers write a manifest for the same identity, and most seeds
 * come from a small lambda that sets one flaw in a fresh PackageFlaws before WritePackage runs.
 * The caller passes one publisher to the makers and to TrustPublisher, so that the certificate put
 * in the folder belongs to the key that signed the seeds.
 */
#include "PackageSeeds.h"

#include <fstream>
#include <stdexcept>

#include "platform/deployment/PackageArchive.h"

namespace corvanta_fuzz {

using Corvanta::PackageTool::PackageEntry;
using Corvanta::PackageTool::PackageFlaws;

std::vector<std::pair<std::string, std::string>> MakePackageSeeds(
    Corvanta::PackageTool::PublisherKey const& publisher) {
  // The publisher named here must match the name `publisher` was made with, since the signature
  // check receives the manifest's publisher too.
  std::string const manifest = Corvanta::PackageTool::MakeManifest(
      {"Corvanta.FuzzSample", std::string("CN=") + kSeedPublisher, "1.2.3.0", "Fuzz sample"});
  // Flaws below refer to "bin/tool" and "assets/readme.txt" by name, so a rename here has to be
  // made there as well. The empty entry covers a size of zero.
  std::vector<PackageEntry> const payload{
      {"bin/tool", "#!/bin/sh\necho tool\n", 0100755},
      {"assets/readme.txt", "A small payload that compresses: aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\n"},
      {"empty", ""},
  };
  // The flaws start from their defaults on every call, so nothing set for one seed carries over to
  // the next; a lambda that sets nothing gives the good package.
  auto const flawed = [&](auto const& makeFlaw) {
    PackageFlaws flaws;
    makeFlaw(flaws);
    return Corvanta::PackageTool::WritePackage(manifest, payload, publisher, flaws);
  };

  std::vector<std::pair<std::string, std::string>> seeds;
  seeds.emplace_back("good.zip", flawed([](PackageFlaws&) {}));
  seeds.emplace_back("no-payload.zip", Corvanta::PackageTool::WritePackage(manifest, {}, publisher));
  seeds.emplace_back("no-manifest.zip", flawed([](PackageFlaws& f) { f.omitManifest = true; }));
  seeds.emplace_back("no-block-map.zip", flawed([](PackageFlaws& f) { f.omitBlockMap = true; }));
  seeds.emplace_back("no-signature.zip", flawed([](PackageFlaws& f) { f.omitSignature = true; }));
  seeds.emplace_back("garbage-signature.zip", flawed([](PackageFlaws& f) { f.garbageSignature = true; }));
  seeds.emplace_back("block-map-changed-after-signing.zip",
                     flawed([](PackageFlaws& f) { f.changeBlockMapAfterSigning = true; }));
  seeds.emplace_back("sha1-signature.zip", flawed([](PackageFlaws& f) { f.signWithSha1 = true; }));
  seeds.emplace_back("corrupt-digest.zip", flawed([](PackageFlaws& f) { f.corruptDigestOf = "bin/tool"; }));
  seeds.emplace_back("wrong-size.zip", flawed([](PackageFlaws& f) { f.wrongSizeOf = "assets/readme.txt"; }));
  seeds.emplace_back("unlisted-entry.zip", flawed([](PackageFlaws& f) {
                       f.unlistedEntries = {{"extra.txt", "not listed"}};
                     }));
  seeds.emplace_back("listed-but-missing.zip", flawed([](PackageFlaws& f) { f.listedButMissing = {"gone.txt"}; }));
  // Once opened: a root folder with the store's reserved record name.
  seeds.emplace_back("reserved-root-folder.zip",
                     Corvanta::PackageTool::WritePackage(manifest, {{"AppxIdentity/record", "x"}}, publisher));
  // The readme declares 3 bytes but holds a whole sentence, which tries the rule that an entry
  // reads as exactly its declared size or not at all.
  seeds.emplace_back("declared-size-lie.zip", flawed([](PackageFlaws& f) {
                       f.declaredSizes = {{"assets/readme.txt", 3}};
                     }));
  return seeds;
}

std::vector<std::pair<std::string, std::string>> MakeSignatureSeeds(
    Corvanta::PackageTool::PublisherKey const& publisher) {
  std::string const manifest = Corvanta::PackageTool::MakeManifest(
      {"Corvanta.FuzzSample", std::string("CN=") + kSeedPublisher, "1.2.3.0", "Fuzz sample"});
  auto const signatureOf = [&](auto const& makeFlaw) {
    PackageFlaws flaws;
    // Replaces the block map's text, so the good signature covers the constant that the header
    // publishes.
    flaws.blockMapText = kSignedBlockMap;
    makeFlaw(flaws);
    std::string const package = Corvanta::PackageTool::WritePackage(manifest, {}, publisher, flaws);
    winrt::impl::PackageArchive archive(package, winrt::impl::kPackageLimits);
    auto const* entry = archive.Find(std::string(winrt::impl::kSignatureEntry));
    // Find gives null for an absent entry, which must not reach the dereference below.
    if (!entry) throw std::runtime_error("the package writer wrote no signature");
    return archive.ReadAll(*entry, winrt::impl::kPackageLimits.signatureBytes);
  };
  std::vector<std::pair<std::string, std::string>> seeds;
  seeds.emplace_back("good.p7s", signatureOf([](PackageFlaws&) {}));
  seeds.emplace_back("sha1.p7s", signatureOf([](PackageFlaws& f) { f.signWithSha1 = true; }));
  seeds.emplace_back("over-other-bytes.p7s", signatureOf([](PackageFlaws& f) { f.changeBlockMapAfterSigning = true; }));
  return seeds;
}

void TrustPublisher(Corvanta::PackageTool::PublisherKey const& publisher, std::filesystem::path const& folder) {
  std::filesystem::create_directories(folder);
  // The fixed name and trunc mean a later call for the same folder replaces the earlier
  // certificate.
  std::ofstream out(folder / "fuzz-publisher.pem", std::ios::binary | std::ios::trunc);
  out << publisher.certificatePem;
  // A failed open also ends up here, because the insertion above does nothing on a failed stream.
  if (!out) throw std::runtime_error("could not write the trusted publisher into " + folder.string());
}

}  // namespace corvanta_fuzz
