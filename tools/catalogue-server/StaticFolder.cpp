/*
 * Turns a requested name into a file's bytes and content type, going to the disk only once the
 * name itself has passed. Read checks the name with IsPlainName, opens it under the folder,
 * examines the open descriptor and copies it to the end. Refused and missing names give the same
 * empty result, while other system errors are thrown. Nothing is cached between calls.
 */
#include "StaticFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace Corvanta::CatalogueServer {

namespace {

// Closes the descriptor on every path out of Read.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : m_fd(fd) {}
  FileDescriptor(FileDescriptor const&) = delete;
  FileDescriptor& operator=(FileDescriptor const&) = delete;
  ~FileDescriptor() {
    if (m_fd >= 0) ::close(m_fd);
  }
  int get() const { return m_fd; }

 private:
  int m_fd;
};

// Maps only A to Z, whatever the locale, so ".PNG" becomes ".png" and bytes outside ASCII stay as
// they are.
std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return lower;
}

}  // namespace

StaticFolder::StaticFolder(std::filesystem::path folder) : m_folder(std::move(folder)) {}

bool StaticFolder::IsPlainName(std::string_view name) {
  // The explicit length 3 keeps the NUL in the search set. "logo.png" passes, while "a..b" is
  // refused although it names no parent folder.
  return !name.empty() && !name.starts_with('.') && name.find_first_of(std::string_view("/\\\0", 3)) == name.npos &&
         name.find("..") == name.npos;
}

std::string_view StaticFolder::ContentTypeFor(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 11> kTypes{{
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/vnd.microsoft.icon"},
      {".appx", "application/vnd.ms-appx"},
      {".json", "application/json; charset=utf-8"},
      {".xml", "application/xml"},
      {".txt", "text/plain; charset=utf-8"},
  }};
  auto dot = name.rfind('.');
  if (dot == name.npos) return "application/octet-stream";
  // Only the last dot counts: "data.tar.GZ" gives ".gz", which is not in the table, so the default
  // type applies.
  std::string const extension = Lower(name.substr(dot));
  for (auto const& [suffix, type] : kTypes) {
    if (extension == suffix) return type;
  }
  return "application/octet-stream";
}

std::optional<StaticFolder::File> StaticFolder::Read(std::string_view name) const {
  if (!IsPlainName(name)) return std::nullopt;
  std::filesystem::path const path = m_folder / std::string(name);
  // O_NOFOLLOW: a link in the folder could point anywhere. O_NONBLOCK: opening a FIFO must not
  // hang the request; it is refused below as not a regular file.
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (fd.get() < 0) {
    if (errno == ENOENT || errno == ELOOP || errno == ENOTDIR) return std::nullopt;
    throw std::runtime_error("cannot open " + path.string() + ": " + std::generic_category().message(errno));
  }
  struct stat status {};
  // Asks the descriptor, not the path, so the type checked is that of the very file read below,
  // even if the name is replaced meanwhile.
  if (::fstat(fd.get(), &status) != 0) {
    throw std::runtime_error("cannot examine " + path.string() + ": " + std::generic_category().message(errno));
  }
  if (!S_ISREG(status.st_mode)) return std::nullopt;

  File file{std::string{}, ContentTypeFor(name)};
  // The size only saves reallocations. The loop reads until end of file, so a file that grows or
  // shrinks meanwhile is still returned as read.
  file.content.reserve(static_cast<std::size_t>(status.st_size));
  std::array<char, 65536> buffer{};
  for (;;) {
    ssize_t got = ::read(fd.get(), buffer.data(), buffer.size());
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("cannot read " + path.string() + ": " + std::generic_category().message(errno));
    }
    file.content.append(buffer.data(), static_cast<std::size_t>(got));
  }
  return file;
}

}  // namespace Corvanta::CatalogueServer
