// make-package: makes a signed package from a folder of files.
//
//   make-package --name N --publisher "CN=X" --version 1.2.3.0 --display-name "Name"
//                --cert publisher.pem --key publisher.key --out file.appx [--payload DIR]
//
// The payload is every file under DIR, by its path relative to DIR; execute bits are kept.
// The output is written whole or not at all. Errors go to stderr as one line; exit 1.

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "PackageWriter.h"

namespace fs = std::filesystem;
using namespace Corvanta::PackageTool;

namespace {

constexpr char kUsage[] =
    "usage: make-package --name N --publisher \"CN=X\" --version a.b.c.d --display-name TEXT\n"
    "                    --cert publisher.pem --key publisher.key --out file.appx [--payload DIR]\n";

std::string ReadFile(fs::path const& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream content;
  // An empty file inserts nothing and sets the fail bit on `content`, but str() still returns the
  // empty string.
  content << in.rdbuf();
  return content.str();
}

bool IsVersion(std::string const& text) {
  int parts = 0;
  std::size_t start = 0;
  while (true) {
    std::size_t const dot = text.find('.', start);
    std::string const part = text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    unsigned value = 0;
    auto const [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    // from_chars stops at the first character that is no digit, so comparing `end` rejects "1a".
    // Five digits can still exceed the range, as 70000 does, hence the check on the value.
    if (part.empty() || part.size() > 5 || ec != std::errc{} || end != part.data() + part.size() || value > 65535) {
      return false;
    }
    ++parts;
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return parts == 4;
}

bool IsName(std::string const& name) {
  if (name.size() < 3 || name.size() > 50 || name.front() == '.' || name.back() == '.') return false;
  if (name.find("..") != std::string::npos) return false;
  // The ranges are spelled out so that the result doesn't depend on the locale, as isalnum would.
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
  });
}

std::vector<PackageEntry> ReadPayload(fs::path const& folder) {
  if (!fs::is_directory(folder)) throw std::runtime_error("the payload folder " + folder.string() + " is not a folder");
  std::vector<PackageEntry> entries;
  for (auto const& item : fs::recursive_directory_iterator(folder)) {
    // This must come first: is_directory and is_regular_file follow links, so a link to a file
    // would otherwise pass as that file.
    if (item.is_symlink()) {
      throw std::runtime_error(item.path().string() + " is a symbolic link; a package holds files only");
    }
    // The iterator descends by itself, and folders get no entry of their own, so an empty one
    // leaves no trace in the package.
    if (item.is_directory()) continue;
    if (!item.is_regular_file()) throw std::runtime_error(item.path().string() + " is not a regular file");
    std::string const name = fs::relative(item.path(), folder).generic_string();
    // Only the root is reserved: "AppxManifest.xml" is refused, "data/AppxManifest.xml" is
    // accepted.
    if (name.starts_with("Appx") && name.find('/') == std::string::npos) {
      throw std::runtime_error(item.path().string() +
                               ": root names beginning with \"Appx\" belong to the package format");
    }
    auto const permissions = item.status().permissions();
    // One execute bit of the three is enough, and the rest of the mode is normalised: 0744 is
    // recorded as 0100755, 0640 as 0100644.
    bool const executable =
        (permissions & (fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec)) != fs::perms::none;
    entries.push_back({name, ReadFile(item.path()), executable ? 0100755u : 0100644u});
  }
  // Directory iteration has no specified order; sorting by name gives the same files the same
  // entry order on each run.
  std::sort(entries.begin(), entries.end(), [](auto const& a, auto const& b) { return a.name < b.name; });
  return entries;
}

// Collects the options, validates them, reads the inputs, builds the package in memory and only
// then touches the output. Failures are thrown for main to print.
int Run(int argc, char** argv) {
  std::map<std::string, std::string> options;
  for (int i = 1; i < argc; ++i) {
    std::string const argument = argv[i];
    if (argument == "--help" || argument == "-h") {
      std::cout << kUsage;
      return 0;
    }
    static std::vector<std::string> const known = {"--name", "--publisher", "--version", "--display-name",
                                                   "--cert", "--key",       "--out",     "--payload"};
    if (std::find(known.begin(), known.end(), argument) == known.end()) {
      throw std::runtime_error("unknown option " + argument + " (see --help)");
    }
    if (i + 1 >= argc) throw std::runtime_error(argument + " needs a value");
    // The key loses its two dashes, and the value is taken whatever it looks like, so "--name
    // --help" sets the name to "--help". A repeated option keeps its last value.
    options[argument.substr(2)] = argv[++i];
  }
  for (char const* required : {"name", "publisher", "version", "display-name", "cert", "key", "out"}) {
    // This tests presence only: an empty display name gets through, while an empty name, version
    // or publisher fails the checks below.
    if (!options.contains(required)) {
      throw std::runtime_error(std::string("--") + required + " is missing (see --help)");
    }
  }
  if (!IsName(options["name"])) {
    throw std::runtime_error("the name \"" + options["name"] +
                             "\" is not 3 to 50 letters, digits, dots and hyphens (not starting or ending with a dot)");
  }
  if (!IsVersion(options["version"])) {
    throw std::runtime_error("the version \"" + options["version"] + "\" is not four numbers from 0 to 65535");
  }
  if (!options["publisher"].starts_with("CN=")) {
    throw std::runtime_error("the publisher \"" + options["publisher"] + "\" does not start with CN=");
  }

  PublisherKey const publisher{ReadFile(options["cert"]), ReadFile(options["key"])};
  std::vector<PackageEntry> const payload =
      options.contains("payload") ? ReadPayload(options["payload"]) : std::vector<PackageEntry>{};
  std::string const manifest =
      MakeManifest({options["name"], options["publisher"], options["version"], options["display-name"]});
  std::string const package = WritePackage(manifest, payload, publisher);

  fs::path const out = options["out"];
  // The temporary file lies beside the output, app.appx.tmp for app.appx, so the rename normally
  // stays within one file system and needs no copying.
  fs::path const temporary = out.string() + ".tmp";
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    file.write(package.data(), static_cast<std::streamsize>(package.size()));
    // Flushing brings out errors still hidden in the buffer, and the stream's state also covers a
    // failed open or write. It has to happen before the rename, which would otherwise put a
    // partial file in place. The scope closes the file first.
    if (!file.flush()) throw std::runtime_error("cannot write " + temporary.string());
  }
  fs::rename(temporary, out);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (std::exception const& e) {
    std::cerr << "make-package: " << e.what() << "\n";
    return 1;
  }
}
