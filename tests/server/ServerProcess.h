#pragma once
// ServerProcess: the built catalogue server, run for a test on 127.0.0.1 and a port the system
// picks, with certificates that make-certs.sh made for this test process. The constructor
// returns once the ready file names the port (or throws with the server's own message when it
// ends first). Fetch asks it with the curl command line, trusting only the test's authority.

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ChildProcess.h"
#include "TestFiles.h"

namespace corvanta_test {

// Where the build put the server and its files, and where the sources keep them.
std::filesystem::path ServerBinary();
std::filesystem::path ServerSourceFolder();  // make-certs.sh and data/
std::filesystem::path BuiltDataFolder();     // the build's copy of data/

class ServerProcess {
 public:
  struct Answer {
    int curlStatus;  // 0 when the exchange completed
    int httpStatus;  // 0 when there was no answer
    std::string contentType;
    std::string headers;
    std::string body;
    std::string curlError;
  };

  // The certificate folder made once per test process: ca.pem, server.pem, server.key.
  static std::filesystem::path const& Certificates();

  explicit ServerProcess(std::filesystem::path const& data,
                         std::vector<std::string> const& extraArguments = {"--quiet"});

  int Port() const { return m_port; }
  std::string Log() const;  // what the server wrote to stderr so far
  // Its exit status; a server still running after `deadline` is killed and Stop throws.
  int Stop(int signal, std::chrono::seconds deadline = std::chrono::seconds(60));

  // `target` is sent as it is (curl's --path-as-is); `host` is "localhost" or "127.0.0.1".
  Answer Fetch(std::string_view target, std::vector<std::string> const& curlArguments = {},
               std::string_view host = "localhost", std::filesystem::path const& trustedAuthority = {}) const;

 private:
  std::unique_ptr<TemporaryFolder> m_folder;
  std::unique_ptr<ChildProcess> m_process;
  int m_port = 0;
};

}  // namespace corvanta_test
