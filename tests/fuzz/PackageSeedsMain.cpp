// package-fuzz-seeds PACKAGE-CORPUS SIGNATURE-CORPUS TRUSTED-FOLDER: writes the package
// target's seed packages and the signature target's seed signatures into their corpus
// folders, and their publisher's certificate into the trusted folder (which the targets
// read from CORVANTA_FUZZ_TRUSTED_PUBLISHERS).

#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>

#include "PackageSeeds.h"
#include "PublisherCertificate.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: package-fuzz-seeds PACKAGE-CORPUS SIGNATURE-CORPUS TRUSTED-FOLDER\n";
    return 2;
  }
  try {
    auto const publisher = Corvanta::PackageTool::MakeSelfSignedPublisher(corvanta_fuzz::kSeedPublisher);
    corvanta_fuzz::TrustPublisher(publisher, argv[3]);
    auto const write = [](std::filesystem::path const& corpus, auto const& seeds) {
      std::filesystem::create_directories(corpus);
      for (auto const& [name, bytes] : seeds) {
        std::ofstream out(corpus / name, std::ios::binary | std::ios::trunc);
        out << bytes;
        if (!out) throw std::runtime_error("could not write " + (corpus / name).string());
      }
    };
    write(argv[1], corvanta_fuzz::MakePackageSeeds(publisher));
    write(argv[2], corvanta_fuzz::MakeSignatureSeeds(publisher));
  } catch (std::exception const& error) {
    std::cerr << "package-fuzz-seeds: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
