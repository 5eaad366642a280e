#pragma once
// ChildProcess: a program that a test runs, with its standard output and error in files and
// its standard input empty. Waits have a deadline: a child still running then is killed and
// the wait throws, so a test fails rather than hangs. The destructor kills and reaps a child
// that is still running.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace corvanta_test {

class ChildProcess {
 public:
  struct Result {
    int status;  // the exit status; 128 + n for a child ended by signal n
    std::string out;
    std::string err;
  };

  // `environment`: "NAME=value" entries added to (or replacing those of) this process's.
  ChildProcess(std::vector<std::string> const& argv, std::filesystem::path const& out, std::filesystem::path const& err,
               std::vector<std::string> const& environment = {});
  ChildProcess(ChildProcess const&) = delete;
  ChildProcess& operator=(ChildProcess const&) = delete;
  ~ChildProcess();

  bool Running();
  void Signal(int signal);
  int Wait(std::chrono::seconds deadline = std::chrono::seconds(60));

  // Runs a command to its end and gives its status and output.
  static Result Run(std::vector<std::string> const& argv, std::vector<std::string> const& environment = {});

 private:
  std::string m_name;
  pid_t m_pid = -1;
  std::optional<int> m_status;
};

}  // namespace corvanta_test
