/*
 * Unpacks, publishes, finds and cleans up package versions, keeping nothing in memory but the root
 * path: the state of a package is read anew from its folder names and its current record. A caller
 * takes a Lock, passes it to BeginStaging, fills the Staging through WriteFile and hands both to
 * Publish. CurrentVersion decides which version counts for both Find and RemoveLeftovers, so the
 * version that one reports is the one that the other keeps. Failed writes, flushes and renames
 * throw through FileSystemFailure, whereas Find and TryAcquire answer with nullopt when they have
 * nothing to give.
 */
#include "PackageStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>
#include <thread>

#include "../foundation/HresultError.h"
#include "PackageFormat.h"
#include "PackageManifest.h"

namespace winrt::impl {

namespace fs = std::filesystem;

namespace {

// IsValidPackageName refuses a leading dot, so no valid package name can collide with this file.
constexpr std::string_view kLockFile = ".lock";
constexpr std::string_view kCurrentFile = "current";
constexpr std::string_view kCurrentTemporary = "current.tmp";
constexpr std::string_view kStagingMark = ".staging-";
// How often a busy store's lock is tried again.
constexpr auto kLockRetry = std::chrono::milliseconds(10);

[[noreturn]] void FileSystemFailure(std::string const& what, fs::path const& path, int error) {
  std::string const message = what + " " + path.string() + ": " + std::generic_category().message(error);
  // A used-up quota counts as a full disk, since freeing space is the remedy for both.
  if (error == ENOSPC || error == EDQUOT) {
    throw hresult_error(ERROR_INSTALL_OUT_OF_DISK_SPACE, "the disk is full: " + message);
  }
  throw hresult_error(ERROR_INSTALL_FAILED, "the package store could not be changed: " + message);
}

[[noreturn]] void FileSystemFailure(std::string const& what, fs::path const& path, std::error_code const& error) {
  // On POSIX systems the values of std::filesystem errors are errno values, so the disk-full test
  // in the other overload works for them too.
  FileSystemFailure(what, path, error.value());
}

class Descriptor {
 public:
  explicit Descriptor(int fd) noexcept : m_fd(fd) {}
  Descriptor(Descriptor const&) = delete;
  Descriptor& operator=(Descriptor const&) = delete;
  ~Descriptor() {
    if (m_fd >= 0) ::close(m_fd);
  }
  int get() const noexcept { return m_fd; }
  // Gives up ownership, so that the destructor does not close a number that now belongs to someone
  // else.
  int release() noexcept { return std::exchange(m_fd, -1); }

 private:
  int m_fd;
};

// Makes a folder's entries (files made, renamed or removed in it) durable.
void SyncFolder(fs::path const& folder) {
  Descriptor const fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) FileSystemFailure("could not open the folder", folder, errno);
  if (::fsync(fd.get()) != 0) FileSystemFailure("could not flush the folder", folder, errno);
}

void WriteAll(int fd, fs::path const& path, std::string_view bytes) {
  // write may accept only part of the bytes: if it takes 4 of 10, the loop goes on with the
  // remaining 6. A call interrupted by a signal before it wrote anything is simply repeated.
  while (!bytes.empty()) {
    ssize_t const written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      FileSystemFailure("could not write", path, errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

void CloseFlushed(Descriptor& fd, fs::path const& path) {
  // Flushing comes first because a successful close does not promise that the data is on disk. The
  // descriptor is released before close is called, so a failed close is not followed by a second
  // one in the destructor.
  if (::fsync(fd.get()) != 0) FileSystemFailure("could not flush", path, errno);
  if (::close(fd.release()) != 0) FileSystemFailure("could not close", path, errno);
}

void RemoveAll(fs::path const& path) {
  std::error_code error;
  // A path that does not exist is not an error here, so Publish can call this without looking
  // first.
  fs::remove_all(path, error);
  if (error) FileSystemFailure("could not remove", path, error);
}

bool IsVersionName(std::string const& name, Windows::ApplicationModel::PackageVersion& version) {
  return PackageIdentity::ParseVersion(name, version);
}

std::string ReadSmallFile(fs::path const& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened reads the same as an empty one, so callers need no separate error
  // path.
  if (!in) return {};
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// The version that a package folder's current record names, when it names one whose
// folder exists.
std::optional<std::string> CurrentVersion(fs::path const& packageFolder) {
  std::string text = ReadSmallFile(packageFolder / kCurrentFile);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  Windows::ApplicationModel::PackageVersion version;
  // Checked before the text is joined to a path, so a record that holds anything but a version
  // never selects a folder.
  if (!IsVersionName(text, version)) return std::nullopt;
  std::error_code error;
  if (!fs::is_directory(packageFolder / text, error)) return std::nullopt;
  return text;
}

std::string RandomSuffix() {
  static constexpr char kHex[] = "0123456789abcdef";
  std::random_device device;
  std::string suffix;
  // Four rounds of four digits give 16 hex digits. The lowest digit is taken first, so a value
  // ending in 0x1A2F adds "f2a1".
  for (int i = 0; i < 4; ++i) {
    auto value = device();
    for (int j = 0; j < 4; ++j) {
      suffix.push_back(kHex[value & 0x0F]);
      value >>= 4;
    }
  }
  return suffix;
}

}  // namespace

PackageStore::Lock::~Lock() {
  if (m_fd >= 0) ::close(m_fd);  // closing releases the flock
}

PackageStore::PackageStore(fs::path root) : m_root(std::move(root)) {}

std::optional<PackageStore::Lock> PackageStore::Acquire(std::function<bool()> const& stop) const {
  std::error_code error;
  fs::create_directories(m_root, error);
  if (error) FileSystemFailure("could not make the package store", m_root, error);
  fs::path const path = m_root / kLockFile;
  // flock belongs to the open file, so a program started from here would keep the lock alive if it
  // inherited the descriptor; O_CLOEXEC prevents that. The lock file stays in place after use,
  // because processes exclude each other only while they lock the same file.
  Descriptor fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644));
  if (fd.get() < 0) FileSystemFailure("could not open the store's lock", path, errno);
  // Polled rather than waited for, so that a canceled installation need not wait for
  // another one (maybe of another process) to finish.
  while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) FileSystemFailure("could not lock", path, errno);
    // Asked only after a failed try, so a free lock is taken even when stop would say true. Unlike
    // `reached` in Publish, `stop` must be set.
    if (stop()) return std::nullopt;
    std::this_thread::sleep_for(kLockRetry);
  }
  return Lock(fd.release());
}

std::optional<PackageStore::Lock> PackageStore::TryAcquire() const {
  std::error_code error;
  // In contrast to Acquire, this does not make the store's folder, and a lock file that cannot be
  // opened counts the same as a lock that is held.
  if (!fs::is_directory(m_root, error)) return std::nullopt;
  fs::path const path = m_root / kLockFile;
  Descriptor fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644));
  if (fd.get() < 0 || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return std::nullopt;
  return Lock(fd.release());
}

void PackageStore::RemoveLeftovers(Lock const&) const {
  std::error_code error;
  fs::directory_iterator packages(m_root, error);
  if (error) return;  // no store yet: nothing is left over
  for (auto const& package : packages) {
    // is_directory follows links, so the second test is needed to keep a linked folder from being
    // emptied.
    if (!package.is_directory(error) || package.is_symlink(error)) continue;
    fs::path const folder = package.path();
    auto const current = CurrentVersion(folder);
    std::vector<fs::path> leftovers;
    bool othersRemain = false;
    for (auto const& child : fs::directory_iterator(folder, error)) {
      std::string const name = child.path().filename().string();
      Windows::ApplicationModel::PackageVersion version;
      if (name == kCurrentFile) {
        if (!current) leftovers.push_back(child.path());  // names nothing that is there
      } else if (name == kCurrentTemporary || name.find(kStagingMark) != std::string::npos) {
        leftovers.push_back(child.path());
      } else if (IsVersionName(name, version)) {
        if (name != current) leftovers.push_back(child.path());
      } else {
        othersRemain = true;  // not the store's: left alone
      }
    }
    for (auto const& leftover : leftovers) RemoveAll(leftover);
    if (!current && !othersRemain) RemoveAll(folder);
    // If the package folder itself was removed it can no longer be opened, and the change to make
    // durable is in its parent, the root.
    if (!leftovers.empty()) SyncFolder(current || othersRemain ? folder : m_root);
  }
}

std::optional<PackageStore::InstalledVersion> PackageStore::Find(std::string const& name) const {
  fs::path const folder = m_root / name;
  auto const current = CurrentVersion(folder);
  if (!current) return std::nullopt;
  InstalledVersion installed;
  (void)IsVersionName(*current, installed.version);
  installed.folder = folder / *current;
  // A missing record leaves the publisher and the digest empty, but the version is still reported
  // as installed.
  std::istringstream record(ReadSmallFile(installed.folder / kIdentityRecord));
  for (std::string line; std::getline(record, line);) {
    // Only the first equals sign separates key and value, because a publisher contains more of
    // them: "Publisher=CN=Name, O=Organisation" yields "CN=Name, O=Organisation".
    auto const equals = line.find('=');
    if (equals == std::string::npos) continue;
    auto const key = line.substr(0, equals);
    auto value = line.substr(equals + 1);
    if (key == "Publisher") installed.publisher = std::move(value);
    if (key == "BlockMapSha256") installed.blockMapDigest = std::move(value);
  }
  return installed;
}

std::uint64_t PackageStore::FreeBytes() const {
  // The store may not exist yet: its nearest existing folder is on the same file system.
  fs::path probe = m_root;
  // The climb stops at the first folder that exists or at "/", which is its own parent. A relative
  // root of which nothing exists ends as an empty path, and the result is then unknown.
  std::error_code error;
  while (!probe.empty() && !fs::exists(probe, error) && probe != probe.parent_path()) probe = probe.parent_path();
  struct statvfs stats {};
  if (probe.empty() || ::statvfs(probe.c_str(), &stats) != 0) return UINT64_MAX;  // unknown: the writes will tell
  // f_bavail leaves out blocks reserved for privileged users, and f_frsize is the unit it counts
  // in: 1000 blocks of 4096 bytes are 4096000 bytes.
  return static_cast<std::uint64_t>(stats.f_bavail) * stats.f_frsize;
}

std::string PackageStore::IdentityRecord(std::string const& name, std::string const& publisher,
                                         std::string const& version, std::string const& blockMapDigest) {
  // Nothing is escaped and Find reads the record line by line, so no value may contain a line
  // feed.
  return "Name=" + name + "\nPublisher=" + publisher + "\nVersion=" + version + "\nBlockMapSha256=" + blockMapDigest +
         "\n";
}

std::unique_ptr<PackageStore::Staging> PackageStore::BeginStaging(
    Lock const&, std::string const& name, Windows::ApplicationModel::PackageVersion const& version) const {
  fs::path const packageFolder = m_root / name;
  std::error_code error;
  fs::create_directories(packageFolder, error);
  if (error) FileSystemFailure("could not make the package's folder", packageFolder, error);
  std::string const versionText = FormatPackageVersion(version);
  while (true) {
    // Staging sits beside the version folders, so that Publish can rename it within one file
    // system. mkdir both tests and claims the name; if the name is taken, the loop draws another
    // suffix.
    fs::path folder = packageFolder / (versionText + std::string(kStagingMark) + RandomSuffix());
    if (::mkdir(folder.c_str(), 0755) == 0) {
      return std::make_unique<Staging>(std::move(folder), packageFolder, versionText);
    }
    if (errno != EEXIST) FileSystemFailure("could not make the staging folder", folder, errno);
  }
}

bool PackageStore::Publish(Lock const&, Staging& staging, std::function<bool(PublishStep)> const& reached) const {
  auto const goOn = [&](PublishStep step) { return !reached || reached(step); };
  // Everything written under the staging folder is on disk before the folder becomes a
  // version: a rename that lands first would name half-written files.
  for (auto it = staging.m_folders.rbegin(); it != staging.m_folders.rend(); ++it) SyncFolder(*it);
  // WriteFile lists a parent before its children, so the reverse walk flushed the deepest folders
  // first. The staging folder is not in that list and comes last.
  SyncFolder(staging.m_folder);

  fs::path const& packageFolder = staging.m_packageFolder;
  fs::path const versionFolder = packageFolder / staging.m_version;
  // rename refuses a target folder that is not empty, so the place has to be cleared first.
  RemoveAll(versionFolder);  // a leftover of an earlier try that current does not name
  if (::rename(staging.m_folder.c_str(), versionFolder.c_str()) != 0) {
    FileSystemFailure("could not rename the staging folder to", versionFolder, errno);
  }
  staging.m_keep = true;  // it is the version folder now
  // Flushed before current is touched, so that after a crash the record cannot name a folder whose
  // rename was lost.
  SyncFolder(packageFolder);
  if (!goOn(PublishStep::VersionFolderMade)) return false;

  fs::path const temporary = packageFolder / kCurrentTemporary;
  {
    Descriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (fd.get() < 0) FileSystemFailure("could not write", temporary, errno);
    WriteAll(fd.get(), temporary, staging.m_version + "\n");
    // Without this flush, the rename below could reach the disk before the text does, leaving an
    // empty current after a crash.
    CloseFlushed(fd, temporary);
  }
  if (!goOn(PublishStep::CurrentRecordWritten)) return false;
  fs::path const current = packageFolder / kCurrentFile;
  // This is the moment of the switch: rename replaces the file in one step, so a reader opens
  // either the old record or the new one.
  if (::rename(temporary.c_str(), current.c_str()) != 0) FileSystemFailure("could not replace", current, errno);
  // Must precede the removal below; otherwise a crash could bring back the old record after its
  // version folder is gone.
  SyncFolder(packageFolder);
  if (!goOn(PublishStep::CurrentSwitched)) return false;

  // Only now may the older versions go: a reader of the old current still found it whole.
  std::error_code error;
  for (auto const& child : fs::directory_iterator(packageFolder, error)) {
    std::string const name = child.path().filename().string();
    Windows::ApplicationModel::PackageVersion version;
    if (name != staging.m_version && IsVersionName(name, version)) RemoveAll(child.path());
  }
  SyncFolder(packageFolder);
  return true;
}

PackageStore::Staging::Staging(fs::path folder, fs::path packageFolder, std::string version)
    : m_folder(std::move(folder)), m_packageFolder(std::move(packageFolder)), m_version(std::move(version)) {}

PackageStore::Staging::~Staging() {
  if (m_keep) return;
  std::error_code error;
  // Errors are ignored because a destructor must not throw. What remains still carries the staging
  // mark, by which RemoveLeftovers finds it.
  fs::remove_all(m_folder, error);
  // A package folder made for this staging alone goes with it.
  if (fs::is_empty(m_packageFolder, error) && !error) fs::remove(m_packageFolder, error);
}

void PackageStore::Staging::WriteFile(
    std::string const& name, bool executable,
    std::function<void(std::function<void(std::string_view)> const&)> const& produce) {
  // Entry names are checked relative paths, and the staging folder is this
  // installation's own: nothing in it can be a link that leads elsewhere.
  fs::path const path = m_folder / name;
  // Makes each parent in turn: "a/b/c.txt" gives "a", then "a/b". A folder that an earlier file
  // already needed reports EEXIST and is not listed again, so Publish flushes each one once.
  for (std::size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1)) {
    fs::path folder = m_folder / name.substr(0, slash);
    if (::mkdir(folder.c_str(), 0755) == 0) {
      m_folders.push_back(std::move(folder));
    } else if (errno != EEXIST) {
      FileSystemFailure("could not make the folder", folder, errno);
    }
  }
  // O_EXCL makes a second entry of the same name fail instead of overwriting the first.
  Descriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, executable ? 0755 : 0644));
  if (fd.get() < 0) FileSystemFailure("could not create", path, errno);
  // The writer refers to local variables, so `produce` must not keep it after returning. If
  // `produce` throws, the descriptor is closed and the partial file goes when the Staging is
  // destroyed, unless it was abandoned.
  produce([&](std::string_view piece) { WriteAll(fd.get(), path, piece); });
  CloseFlushed(fd, path);
}

}  // namespace winrt::impl
