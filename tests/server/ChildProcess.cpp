/*
 * Starts a program with posix_spawnp, its output going to files, and follows it by polling
 * waitpid. Running() is the centre: it reaps a child that has ended and stores its status in
 * m_status, and Signal, Wait and the destructor ask it first, so a process id is not signalled
 * once it has been reaped. Run wraps the whole course in a temporary folder and returns the output
 * as strings. The polling and the stored status have no lock, so one object belongs to one thread
 * at a time.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <thread>

#include "TestFiles.h"

extern char** environ;

namespace corvanta_test {

namespace {

// Follows the shell's convention: exit 3 gives 3, and a child ended by SIGKILL (9) gives 137.
int StatusOf(int raw) { return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw); }

std::vector<std::string> MergedEnvironment(std::vector<std::string> const& extra) {
  std::vector<std::string> merged;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string_view current(*entry);
    std::string_view name = current.substr(0, current.find('='));
    bool replaced = false;
    // Compares only the part before '=', so an added "PATH=/x" displaces the inherited PATH but
    // not PATHEXT.
    for (auto const& added : extra) replaced = replaced || std::string_view(added).substr(0, added.find('=')) == name;
    if (!replaced) merged.emplace_back(current);
  }
  merged.insert(merged.end(), extra.begin(), extra.end());
  return merged;
}

// The pointers borrow from the strings, so `texts` must outlive the result and stay unchanged. The
// closing null is how exec finds the end of the array.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

ChildProcess::ChildProcess(std::vector<std::string> const& argv, std::filesystem::path const& out,
                           std::filesystem::path const& err, std::vector<std::string> const& environment)
    : m_name(argv.at(0)) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Copies, because the argument array takes char* that are not const. They have to live until
  // posix_spawnp returns.
  std::vector<std::string> arguments = argv;
  std::vector<std::string> variables = MergedEnvironment(environment);
  auto argumentPointers = Pointers(arguments);
  auto variablePointers = Pointers(variables);
  // The error comes back as the return value, not through errno, so destroying the actions before
  // looking at it loses nothing.
  int error = posix_spawnp(&m_pid, m_name.c_str(), &actions, nullptr, argumentPointers.data(), variablePointers.data());
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) throw std::runtime_error("cannot start " + m_name + ": " + std::strerror(error));
}

ChildProcess::~ChildProcess() {
  // A false result means that the child is already reaped; otherwise it must be both killed and
  // waited for, or it would remain as a zombie.
  if (Running()) {
    ::kill(m_pid, SIGKILL);
    int raw = 0;
    ::waitpid(m_pid, &raw, 0);
  }
}

bool ChildProcess::Running() {
  if (m_status) return false;
  int raw = 0;
  // WNOHANG returns 0 at once while the child is still running, which leaves m_status empty.
  pid_t got = ::waitpid(m_pid, &raw, WNOHANG);
  if (got == m_pid) m_status = StatusOf(raw);
  return !m_status;
}

void ChildProcess::Signal(int signal) {
  if (Running()) ::kill(m_pid, signal);
}

int ChildProcess::Wait(std::chrono::seconds deadline) {
  auto const end = std::chrono::steady_clock::now() + deadline;
  while (Running()) {
    if (std::chrono::steady_clock::now() > end) {
      ::kill(m_pid, SIGKILL);
      int raw = 0;
      ::waitpid(m_pid, &raw, 0);
      // Stored before the throw, so that the destructor sees a finished child and does not signal
      // the id again.
      m_status = StatusOf(raw);
      throw std::runtime_error(m_name + " did not end within the deadline and was killed");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return *m_status;
}

ChildProcess::Result ChildProcess::Run(std::vector<std::string> const& argv,
                                       std::vector<std::string> const& environment) {
  // Declared outside the inner block so that the folder outlives the child, and its files can be
  // read once the child is gone.
  TemporaryFolder folder;
  int status = 0;
  {
    ChildProcess child(argv, folder.path() / "out", folder.path() / "err", environment);
    status = child.Wait();
  }
  return {status, ReadFile(folder.path() / "out"), ReadFile(folder.path() / "err")};
}

}  // namespace corvanta_test
