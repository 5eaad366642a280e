/*
 * Turns command-line arguments into a ServerOptions value. Parse walks them once from left to
 * right, overwriting the defaults, and checks for the required options after the last one. Faults
 * leave as std::invalid_argument, so a returned value either has all required options or has help
 * set.
 */
#include "ServerOptions.h"

#include <charconv>
#include <stdexcept>
#include <string_view>

namespace Corvanta::CatalogueServer {

namespace {

int ParsePort(std::string_view text) {
  int port = -1;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
  // from_chars stops at the first character that does not fit, so "80x" yields 80 with end short
  // of the text, and the end check refuses it. 65536 parses but fails the range check.
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size() || port < 0 || port > 65535) {
    throw std::invalid_argument("--port must be a number from 0 to 65535, not \"" + std::string(text) + "\"");
  }
  return port;
}

}  // namespace

ServerOptions ServerOptions::Parse(std::span<char const* const> args) {
  ServerOptions options;
  bool haveData = false, haveCert = false, haveKey = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    if (arg == "--help" || arg == "-h") {
      // Returns at once, so help works without the required options and later arguments are not
      // looked at. A fault in an earlier argument still throws first.
      options.help = true;
      return options;
    }
    if (arg == "--quiet") {
      options.quiet = true;
      continue;
    }
    // Both "--name value" and "--name=value".
    std::string_view name = arg;
    std::optional<std::string_view> value;
    // Splits at the first equals sign, so the value may contain more of them: "--data=a=b" gives
    // "a=b".
    if (auto equals = arg.find('='); arg.starts_with("--") && equals != std::string_view::npos) {
      name = arg.substr(0, equals);
      value = arg.substr(equals + 1);
    }
    bool const takesValue = name == "--data" || name == "--cert" || name == "--key" || name == "--host" ||
                            name == "--port" || name == "--ready-file" || name == "--stall";
    if (!takesValue) throw std::invalid_argument("unknown option \"" + std::string(arg) + "\"");
    if (!value) {
      if (i + 1 == args.size()) throw std::invalid_argument("option " + std::string(name) + " needs a value");
      // Takes the next argument whatever it looks like, so "--data --quiet" names a folder
      // "--quiet". Advancing i keeps the loop from reading the value as an option.
      value = args[++i];
    }
    // Covers both "--port=" and an empty argument after "--port".
    if (value->empty()) throw std::invalid_argument("option " + std::string(name) + " needs a value that is not empty");

    // A repeated option replaces its earlier value, except --stall, which adds to a list.
    if (name == "--data") {
      options.data = std::string(*value);
      haveData = true;
    } else if (name == "--cert") {
      options.cert = std::string(*value);
      haveCert = true;
    } else if (name == "--key") {
      options.key = std::string(*value);
      haveKey = true;
    } else if (name == "--host") {
      options.host = std::string(*value);
    } else if (name == "--port") {
      options.port = ParsePort(*value);
    } else if (name == "--stall") {
      if (!value->starts_with('/')) {
        throw std::invalid_argument("--stall takes a path that starts with \"/\", such as /api/apps, not \"" +
                                    std::string(*value) + "\"");
      }
      options.stalledPaths.emplace_back(*value);
    } else {
      // Only --ready-file can get here, because takesValue lets no other name through. A name
      // added to that test needs its own branch above, or its value would end up in readyFile.
      options.readyFile = std::string(*value);
    }
  }
  // Checked after the loop because options may come in any order. If several are missing, only the
  // first in this sequence is reported.
  if (!haveData) throw std::invalid_argument("--data is required: the folder that holds apps.json");
  if (!haveCert) throw std::invalid_argument("--cert is required: the server's certificate (PEM)");
  if (!haveKey) throw std::invalid_argument("--key is required: the server certificate's private key (PEM)");
  return options;
}

char const* ServerOptions::Usage() {
  // The host and port shown here are plain text and must be kept equal to the defaults in the
  // struct.
  return "usage: catalogue-server --data DIR --cert FILE --key FILE [--host 127.0.0.1] [--port 8443]\n"
         "                        [--ready-file FILE] [--stall PATH]... [--quiet]\n"
         "  --data DIR         folder with apps.json and the sub-folders app_icons/ and appx/\n"
         "  --cert, --key      the server's certificate and private key (PEM)\n"
         "  --host, --port     where to listen; port 0 lets the system pick a free one\n"
         "  --ready-file FILE  once listening, write the port to FILE\n"
         "  --stall PATH       accept requests for PATH and never answer them (a server that\n"
         "                     has stopped responding); may be given more than once\n"
         "  --quiet            no line per request on stderr\n";
}

}  // namespace Corvanta::CatalogueServer
