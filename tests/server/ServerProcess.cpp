#include "ServerProcess.h"

#include <charconv>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace corvanta_test {

namespace {

std::string Decimal(int value) {
  char buffer[16];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  (void)ec;
  return std::string(buffer, end);
}

int ParseInt(std::string_view text) {
  int value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

}  // namespace

std::filesystem::path ServerBinary() { return CATALOGUE_SERVER_BINARY; }
std::filesystem::path ServerSourceFolder() { return CATALOGUE_SERVER_SOURCE; }
std::filesystem::path BuiltDataFolder() { return CATALOGUE_SERVER_DATA; }

std::filesystem::path const& ServerProcess::Certificates() {
  static TemporaryFolder folder;
  static std::filesystem::path const certs = [] {
    auto made = ChildProcess::Run({"bash", (ServerSourceFolder() / "make-certs.sh").string(), folder.path().string()});
    if (made.status != 0) throw std::runtime_error("make-certs.sh failed: " + made.err);
    return folder.path();
  }();
  return certs;
}

ServerProcess::ServerProcess(std::filesystem::path const& data, std::vector<std::string> const& extraArguments)
    : m_folder(std::make_unique<TemporaryFolder>()) {
  auto const& certs = Certificates();
  auto const ready = m_folder->path() / "ready";
  std::vector<std::string> argv{ServerBinary().string(),
                                "--data",
                                data.string(),
                                "--cert",
                                (certs / "server.pem").string(),
                                "--key",
                                (certs / "server.key").string(),
                                "--host",
                                "127.0.0.1",
                                "--port",
                                "0",
                                "--ready-file",
                                ready.string()};
  argv.insert(argv.end(), extraArguments.begin(), extraArguments.end());
  m_process = std::make_unique<ChildProcess>(argv, m_folder->path() / "out", m_folder->path() / "err");

  auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    std::error_code error;
    if (std::filesystem::file_size(ready, error) > 0 && !error) break;
    if (!m_process->Running()) throw std::runtime_error("the catalogue server ended before it was ready: " + Log());
    if (std::chrono::steady_clock::now() > end) throw std::runtime_error("the catalogue server was not ready in time");
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  m_port = ParseInt(ReadFile(ready));
  if (m_port <= 0 || m_port > 65535) throw std::runtime_error("the ready file holds no port: " + ReadFile(ready));
}

std::string ServerProcess::Log() const { return ReadFile(m_folder->path() / "err"); }

int ServerProcess::Stop(int signal, std::chrono::seconds deadline) {
  m_process->Signal(signal);
  return m_process->Wait(deadline);
}

ServerProcess::Answer ServerProcess::Fetch(std::string_view target, std::vector<std::string> const& curlArguments,
                                           std::string_view host, std::filesystem::path const& trustedAuthority) const {
  TemporaryFolder folder;
  std::string const port = Decimal(m_port);
  auto const authority = trustedAuthority.empty() ? Certificates() / "ca.pem" : trustedAuthority;
  std::vector<std::string> argv{
      "curl", "--silent", "--show-error", "--path-as-is", "--max-time", "30", "--cacert", authority.string(),
      // Pins the name to the loopback address: no lookup, no other address.
      "--resolve", "localhost:" + port + ":127.0.0.1", "--output", (folder.path() / "body").string(), "--dump-header",
      (folder.path() / "headers").string(), "--write-out", "%{http_code}\n%{content_type}"};
  argv.insert(argv.end(), curlArguments.begin(), curlArguments.end());
  argv.push_back("https://" + std::string(host) + ":" + port + std::string(target));
  auto run = ChildProcess::Run(argv);

  Answer answer{run.status, 0, {}, {}, {}, run.err};
  auto newline = run.out.find('\n');
  answer.httpStatus = ParseInt(run.out.substr(0, newline));
  if (newline != std::string::npos) answer.contentType = run.out.substr(newline + 1);
  std::error_code error;
  if (std::filesystem::exists(folder.path() / "headers", error)) answer.headers = ReadFile(folder.path() / "headers");
  if (std::filesystem::exists(folder.path() / "body", error)) answer.body = ReadFile(folder.path() / "body");
  return answer;
}

}  // namespace corvanta_test
