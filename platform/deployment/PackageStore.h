#pragma once
// PackageStore: the folder where installed packages live, one folder per package name:
//
//   <store>/.lock                         held (flock) by whoever changes the store
//   <store>/<Name>/current                the current version's name ("1.2.0.0\n")
//   <store>/<Name>/<version>/             that version, unpacked: AppxManifest.xml, the
//                                         payload, the block map, the signature, and
//                                         AppxIdentity (Name=, Publisher=, Version=,
//                                         BlockMapSha256= lines)
//   <store>/<Name>/<version>.staging-<random>/   a version being unpacked
//   <store>/<Name>/current.tmp            the next current record, before its rename
//
// A version is unpacked into a staging folder, flushed to disk, renamed to its version
// folder, and made current by writing current.tmp, flushing it and renaming it over
// current; older versions go after that. A reader that follows current sees one whole
// version, old or new, never a mix. Whatever an interrupted installation leaves (staging
// folders, current.tmp, version folders that current does not name, a package folder
// without current) is removed by RemoveLeftovers.
//
// Every change happens under the store's lock, which also keeps other processes out.
// Failures are hresult_errors whose messages name the path: ERROR_INSTALL_OUT_OF_DISK_SPACE
// when the disk is full, ERROR_INSTALL_FAILED for any other file-system error.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "../appmodel/Package.h"

namespace winrt::impl {

class PackageStore {
 public:
  // The exclusive right to change the store, released when destroyed.
  class Lock {
   public:
    explicit Lock(int fd) noexcept : m_fd(fd) {}
    Lock(Lock&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Lock& operator=(Lock&&) = delete;
    ~Lock();

   private:
    int m_fd;
  };

  struct InstalledVersion {
    Windows::ApplicationModel::PackageVersion version;
    std::filesystem::path folder;
    hstring publisher;           // empty when its identity record is unreadable
    std::string blockMapDigest;  // likewise
  };

  // A version being unpacked. Unless published or abandoned, it is removed when destroyed.
  class Staging {
   public:
    Staging(std::filesystem::path folder, std::filesystem::path packageFolder, std::string version);
    Staging(Staging const&) = delete;
    Staging& operator=(Staging const&) = delete;
    ~Staging();

    std::filesystem::path const& Folder() const noexcept { return m_folder; }
    // Writes the file at the relative path `name` (REQUIRES: a checked entry name), making
    // its folders; `produce` hands the bytes to the writer it is given, in pieces.
    // `executable` gives it mode 0755 instead of 0644. The file is flushed to disk.
    void WriteFile(std::string const& name, bool executable,
                   std::function<void(std::function<void(std::string_view)> const&)> const& produce);
    // Leaves the folder as it is, as a process that died would.
    void Abandon() noexcept { m_keep = true; }

   private:
    friend class PackageStore;
    std::filesystem::path m_folder;
    std::filesystem::path m_packageFolder;
    std::string m_version;
    std::vector<std::filesystem::path> m_folders;  // made under m_folder, flushed before the rename
    bool m_keep = false;
  };

  explicit PackageStore(std::filesystem::path root);

  std::filesystem::path const& Root() const noexcept { return m_root; }

  // Makes the store's folder when needed and waits for its lock, asking `stop` between
  // tries; nullopt when stop said so.
  std::optional<Lock> Acquire(std::function<bool()> const& stop) const;
  // The lock when nobody holds it and the store exists; else nullopt.
  std::optional<Lock> TryAcquire() const;

  // REQUIRES: the lock.
  void RemoveLeftovers(Lock const& lock) const;
  // The version of `name` that current names, when there is one.
  std::optional<InstalledVersion> Find(std::string const& name) const;
  // What the file system says is free for the store.
  std::uint64_t FreeBytes() const;

  // REQUIRES: the lock.
  std::unique_ptr<Staging> BeginStaging(Lock const& lock, std::string const& name,
                                        Windows::ApplicationModel::PackageVersion const& version) const;
  // The moments of Publish, in order, at which a test may stop it.
  enum class PublishStep {
    VersionFolderMade,     // the staging folder is renamed to its version; no current.tmp
    CurrentRecordWritten,  // current.tmp names the new version and is on disk
    CurrentSwitched,       // current names the new version; the older ones are still there
  };

  // Makes the staged version current and removes the others. `reached`, when set, is told
  // of each step as the store stands after it; when it says false, Publish stops there,
  // as if the process had died, and returns false. REQUIRES: the lock.
  bool Publish(Lock const& lock, Staging& staging, std::function<bool(PublishStep)> const& reached = {}) const;

  // The identity record written next to a version's manifest.
  static std::string IdentityRecord(std::string const& name, std::string const& publisher, std::string const& version,
                                    std::string const& blockMapDigest);

 private:
  std::filesystem::path m_root;
};

}  // namespace winrt::impl
