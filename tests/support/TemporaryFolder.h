#pragma once
// A folder of its own under the system's temporary folder, removed with everything in it.

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace corvanta_test {

class TemporaryFolder {
 public:
  // `prefix` names the folder, so a leftover says which tests made it.
  explicit TemporaryFolder(std::string const& prefix = "corvanta-test") {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder " + pattern);
    m_path = pattern;
  }
  TemporaryFolder(TemporaryFolder const&) = delete;
  TemporaryFolder& operator=(TemporaryFolder const&) = delete;
  ~TemporaryFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
  }

  std::filesystem::path const& path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

}  // namespace corvanta_test
