#pragma once
// StaticFolder: the files of one folder, looked up by a plain name. A name that could reach
// outside the folder (a "/" or "\", "..", NUL, a leading dot) is answered as if the file were
// missing, and so are symbolic links and anything that is not a regular file. Files are read
// at each request, so what the build adds to the folder is served without a restart.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace Corvanta::CatalogueServer {

class StaticFolder {
 public:
  struct File {
    std::string content;
    std::string_view contentType;
  };

  explicit StaticFolder(std::filesystem::path folder);

  // Empty when the name is refused or no such regular file exists; throws std::runtime_error
  // when the file exists but cannot be read.
  std::optional<File> Read(std::string_view name) const;

  static bool IsPlainName(std::string_view name);
  // From the name's extension (in any case); application/octet-stream when it is not known.
  static std::string_view ContentTypeFor(std::string_view name);

 private:
  std::filesystem::path m_folder;
};

}  // namespace Corvanta::CatalogueServer
