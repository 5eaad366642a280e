#pragma once
// ServerOptions: what the command line asks of the catalogue server. Parse reads the arguments
// after the program name and throws std::invalid_argument with a sentence that names the option
// at fault; the caller prints it with Usage().

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Corvanta::CatalogueServer {

struct ServerOptions {
  std::filesystem::path data;
  std::filesystem::path cert;
  std::filesystem::path key;
  std::string host = "127.0.0.1";
  int port = 8443;  // 0: the system picks a free port
  std::optional<std::filesystem::path> readyFile;
  bool quiet = false;
  // Paths ("/api/apps") whose requests are accepted and never answered.
  std::vector<std::string> stalledPaths;
  bool help = false;

  static ServerOptions Parse(std::span<char const* const> args);
  static char const* Usage();
};

}  // namespace Corvanta::CatalogueServer
