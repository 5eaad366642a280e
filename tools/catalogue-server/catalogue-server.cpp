// The sample catalogue server: serves a data folder (see CatalogueService) over HTTPS until
// SIGINT or SIGTERM, then stops cleanly with status 0. A start-up problem is one line on stderr
// and status 1; a wrong command line is status 2.

#include <httplib.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <span>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

#include "CatalogueService.h"
#include "RequestLog.h"
#include "ServerOptions.h"
#include "StalledRoutes.h"
#include "platform/foundation/Strings.h"

namespace {

using namespace Corvanta::CatalogueServer;

void Say(std::string const& line) {
  std::string text = "catalogue-server: " + line + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

// Written to a temporary name first and renamed, so a script that waits for the file never
// reads it half written.
void WriteReadyFile(std::filesystem::path const& file, int port) {
  std::filesystem::path temporary = file;
  temporary += ".partial";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << winrt::to_hstring(port) << '\n';
    out.close();
    if (!out) throw std::runtime_error("cannot write the ready file " + temporary.string());
  }
  std::error_code error;
  std::filesystem::rename(temporary, file, error);
  if (error) throw std::runtime_error("cannot write the ready file " + file.string() + ": " + error.message());
}

void CheckReadable(std::filesystem::path const& file, char const* what) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error(std::string("cannot read the ") + what + " " + file.string());
}

// SO_REUSEADDR only: the library's default also sets SO_REUSEPORT, which would let a second
// server share a port that is already taken instead of failing to start.
void ReuseAddressOnly(socket_t sock) {
  int yes = 1;
  ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
}

int Run(ServerOptions const& options, sigset_t const& signals) {
  CatalogueService service(options.data);
  CheckReadable(options.cert, "certificate");
  CheckReadable(options.key, "private key");

  httplib::SSLServer server(options.cert.c_str(), options.key.c_str());
  if (!server.is_valid()) {
    throw std::runtime_error("cannot use the certificate " + options.cert.string() + " with the key " +
                             options.key.string() + " (not PEM, or they do not belong together)");
  }
  server.set_socket_options(ReuseAddressOnly);
  server.set_keep_alive_timeout(2);
  server.set_payload_max_length(1 << 20);
  RequestLog log;
  StalledRoutes stalled(options.stalledPaths, [quiet = options.quiet](std::string const& request) {
    if (!quiet) Say(RequestLog::Printable(request) + ": stalled, no answer will be sent");
  });
  stalled.Install(server);
  service.Install(server, options.quiet ? nullptr : &log);

  std::string const where = options.host + ":" + winrt::to_hstring(options.port);
  errno = 0;
  int port = options.port;
  bool bound = false;
  if (options.port == 0) {
    port = server.bind_to_any_port(options.host);
    bound = port > 0;
  } else {
    bound = server.bind_to_port(options.host, options.port);
  }
  if (!bound) {
    std::string why = errno == EADDRINUSE ? "the port is already in use"
                      : errno != 0        ? std::generic_category().message(errno)
                                          : "the address is not available";
    throw std::runtime_error("cannot listen on " + where + ": " + why);
  }

  // The listener thread reports its end to this thread with SIGUSR1, which is blocked like
  // SIGINT and SIGTERM and so only ever taken by sigwait below.
  pthread_t const mainThread = pthread_self();
  std::atomic<bool> listenerDone{false};
  bool listened = true;
  std::thread listener([&] {
    listened = server.listen_after_bind();
    listenerDone = true;
    pthread_kill(mainThread, SIGUSR1);
  });

  // stop() only takes effect once the server runs, so the ready file and any stop wait for it.
  while (!server.is_running() && !listenerDone) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  bool stopRequested = false;
  bool readyFailed = false;
  if (!listenerDone) {
    try {
      if (options.readyFile) WriteReadyFile(*options.readyFile, port);
      if (!options.quiet) {
        Say("serving " + winrt::to_hstring(service.Size()) + " applications from " + options.data.string() +
            " at https://" + options.host + ":" + winrt::to_hstring(port));
      }
    } catch (std::exception const& e) {
      Say(e.what());
      stopRequested = true;
      readyFailed = true;
    }
    while (!stopRequested) {
      int received = 0;
      if (sigwait(&signals, &received) != 0) continue;
      if (received == SIGUSR1) {
        if (listenerDone) break;
        continue;
      }
      stopRequested = true;
    }
    // The stalled requests end first: the server's stop waits for every request.
    stalled.Release();
    if (stopRequested) server.stop();
  }
  stalled.Release();
  listener.join();
  if (readyFailed) return 1;
  if (!listened) {
    if (!stopRequested) Say("the server on " + where + " stopped unexpectedly");
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The default action first: a shell starts background commands with SIGINT ignored, and an
  // ignored signal would never reach sigwait. Then blocked before any thread starts, so every
  // thread inherits the mask and the signals reach only sigwait: a stop runs as ordinary code,
  // not in a signal handler.
  signal(SIGINT, SIG_DFL);
  signal(SIGTERM, SIG_DFL);
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  // A client that goes away mid-answer must not end the server.
  signal(SIGPIPE, SIG_IGN);

  ServerOptions options;
  try {
    options = ServerOptions::Parse(std::span<char const* const>(argv + 1, static_cast<std::size_t>(argc - 1)));
  } catch (std::invalid_argument const& e) {
    Say(e.what());
    std::fputs(ServerOptions::Usage(), stderr);
    return 2;
  }
  if (options.help) {
    std::fputs(ServerOptions::Usage(), stdout);
    return 0;
  }
  try {
    return Run(options, signals);
  } catch (std::exception const& e) {
    Say(e.what());
    return 1;
  }
}
