/*
 * Turns the bytes of a package into a checked list of entries, then yields the data of single
 * entries on demand. The constructor checks the size of the whole, then the directory as the bytes
 * hold it (CheckDirectory), then each entry as libzip reads it, and fills m_entries, m_index and
 * m_totalBytes on the way. A refusal throws, so no half-checked archive reaches a caller. Data is
 * inflated only in Read, which holds an entry to the size the constructor recorded; ReadAll adds a
 * bound and collects the pieces.
 */
#include "PackageArchive.h"

#include <sys/stat.h>
#include <zip.h>

#include <array>
#include <unordered_set>

#include "../foundation/HresultError.h"
#include "../foundation/Strings.h"
#include "../foundation/Utf8.h"
#include "../web/HttpFailure.h"
#include "ZipDirectory.h"

namespace winrt::impl {

namespace {

// How much of an entry is decompressed at a time.
constexpr std::size_t kReadPiece = 64 * 1024;

// MS-DOS attribute bit of a folder, in the low byte of the external attributes.
constexpr std::uint32_t kDosDirectory = 0x10;

[[noreturn]] void CannotOpen(std::string const& why) { throw hresult_error(ERROR_INSTALL_OPEN_PACKAGE_FAILED, why); }
[[noreturn]] void Invalid(std::string const& why) { throw hresult_error(ERROR_INSTALL_INVALID_PACKAGE, why); }

// A name in quotes for a message: a byte that is no character, or a control character, is
// written as an escape (\x1B, \u009B), so that the message shows what the name holds and
// carries nothing that would act on a terminal.
std::string Quoted(std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "\"";
  for (std::size_t i = 0; i < name.size();) {
    char32_t codePoint = 0;
    std::size_t const length = DecodeUtf8Sequence(name.substr(i), codePoint);
    // A length of 0 means that no valid sequence starts at this byte. Just the one byte is
    // escaped, so the loop still advances and decoding resumes at the next. C0 controls and DEL
    // take one byte in UTF-8, so the same step fits them.
    if (length == 0 || codePoint < 0x20 || codePoint == 0x7F) {
      auto const byte = static_cast<unsigned char>(name[i]);
      out += "\\x";
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0x0F]);
      i += 1;
    } else if (codePoint >= 0x80 && codePoint <= 0x9F) {
      out += "\\u00";
      out.push_back(kHex[codePoint >> 4]);
      out.push_back(kHex[codePoint & 0x0F]);
      i += length;
    } else {
      out.append(name.substr(i, length));
      i += length;
    }
  }
  return out + "\"";
}

std::string EntryText(std::string_view name) { return "its entry " + Quoted(name); }

// The start of a long name (REQUIRES: UTF-8), cut between characters, for a message.
std::string Shortened(std::string_view name) {
  constexpr std::size_t kShown = 64;
  if (name.size() <= kShown) return std::string(name);
  // Steps back over continuation bytes (10xxxxxx) to the start of the character that the cut would
  // split. With a three-byte character at bytes 62 to 64, the cut moves from 64 to 62 and the
  // whole character is dropped.
  std::size_t cut = kShown;
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  return std::string(name.substr(0, cut)) + "...";
}

// Why `name` may not name an entry of a package; empty when it may.
std::string NameFault(std::string_view name) {
  if (name.empty()) return "has an empty name";
  for (std::size_t i = 0; i < name.size();) {
    char32_t codePoint = 0;
    std::size_t const length = DecodeUtf8Sequence(name.substr(i), codePoint);
    if (length == 0) return "has a name that is not UTF-8";
    if (codePoint == 0) return "has a name that holds a NUL character";
    if (codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F))
      return "has a name that holds a control character";
    i += length;
  }
  if (name.find('\\') != std::string_view::npos) return "has a backslash in its name";
  if (name.front() == '/') return "has an absolute name: it would leave the package's folder";
  // Tested before the split into parts, where "bin/" would end in an empty part and get the less
  // exact message about parts.
  if (name.back() == '/') return "is a folder; a package lists files only";
  std::size_t start = 0;
  bool first = true;
  // Compares whole parts, so "a/../b" is refused at its second part while "a..b" passes. An empty
  // part comes from a doubled slash, as in "a//b".
  while (true) {
    std::size_t const slash = name.find('/', start);
    std::string_view const part = name.substr(start, slash == std::string_view::npos ? slash : slash - start);
    if (part == "..") return "has \"..\" in its name: it would leave the package's folder";
    if (part == "." || part.empty()) return "has an empty or \".\" part in its name";
    if (first && part.size() == 2 && part[1] == ':') return "names a drive: it would leave the package's folder";
    if (slash == std::string_view::npos) break;
    start = slash + 1;
    first = false;
  }
  return {};
}

// Why `name` (REQUIRES: no NameFault) is too long for the store; empty when it is not.
std::string NameLengthFault(std::string_view name, PackageLimits const& limits) {
  if (name.size() > limits.nameBytes) {
    return "has a name of " + to_hstring(name.size()) + " bytes, more than the " + to_hstring(limits.nameBytes) +
           " a name may have";
  }
  // The end of the name closes the last part just as a slash would. For "bin/tool" the parts end
  // at 3 and 8, giving lengths 3 and 4; start then becomes 9, past the size of 8, and the loop
  // ends.
  for (std::size_t start = 0; start <= name.size();) {
    std::size_t const slash = std::min(name.find('/', start), name.size());
    if (slash - start > limits.namePartBytes) {
      return "has a part of " + to_hstring(slash - start) + " bytes in its name, more than the " +
             to_hstring(limits.namePartBytes) + " a part may have";
    }
    start = slash + 1;
  }
  return {};
}

// Returns a copy, because the text libzip hands out belongs to the error and is gone after
// zip_error_fini.
std::string ZipErrorText(zip_error_t* error) { return zip_error_strerror(error); }

[[noreturn]] void TooManyEntries(std::uint64_t count, PackageLimits const& limits) {
  Invalid("it holds " + to_hstring(count) + " entries, more than the " + to_hstring(limits.entries) +
          " a package may hold");
}

// What libzip would take on trust, checked from the bytes first (ZipDirectory.h): the
// number of entries before any is read, every name byte for byte (libzip's names end at a
// NUL, and it refuses some names and duplicates only as an inconsistent archive), and
// where each entry's data lies.
void CheckDirectory(std::string_view bytes, PackageLimits const& limits) {
  ZipDirectory const directory(bytes);
  // Must come before ReadEntries, so that an oversized count costs no work on the entries
  // themselves.
  if (directory.EntryCount() > limits.entries) TooManyEntries(directory.EntryCount(), limits);
  std::unordered_set<std::string> names;
  for (auto const& entry : directory.ReadEntries()) {
    // NameFault goes first: NameLengthFault and Shortened both require a name already known to be
    // UTF-8. A name that is too long is shown shortened, since the message would otherwise carry
    // all of it.
    if (auto const fault = NameFault(entry.name); !fault.empty()) Invalid(EntryText(entry.name) + " " + fault);
    if (auto const fault = NameLengthFault(entry.name, limits); !fault.empty()) {
      Invalid("its entry " + Quoted(Shortened(entry.name)) + " " + fault);
    }
    if (!names.insert(entry.name).second) Invalid(EntryText(entry.name) + " appears twice");
  }
}

}  // namespace

// Owns the libzip archive. It is a member made before the constructor's body runs, so a check that
// throws there still releases the archive, although ~PackageArchive does not run in that case.
// zip_discard closes without writing anything.
struct PackageArchive::Handle {
  zip_t* zip = nullptr;
  ~Handle() {
    if (zip) zip_discard(zip);
  }
};

PackageArchive::PackageArchive(std::string_view bytes, PackageLimits const& limits)
    : m_zip(std::make_unique<Handle>()) {
  if (bytes.size() > limits.archiveBytes) {
    Invalid("it is " + FormatSize(bytes.size()) + ", more than the " + FormatSize(limits.archiveBytes) +
            " a package may be");
  }
  CheckDirectory(bytes, limits);
  zip_error_t error;
  zip_error_init(&error);
  // The 0 tells libzip not to free the buffer. It reads from the caller's bytes without copying
  // them, which is why they must outlive the archive.
  zip_source_t* const source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (!source) {
    std::string const text = ZipErrorText(&error);
    zip_error_fini(&error);
    throw hresult_error(E_OUTOFMEMORY, "its archive could not be read: " + text);
  }
  // On success the archive takes over the source, and zip_discard releases both. On failure the
  // source stays with the caller and must be freed here.
  m_zip->zip = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (!m_zip->zip) {
    zip_source_free(source);
    // Both the code and the text are taken out before zip_error_fini clears the error.
    bool const notZip = zip_error_code_zip(&error) == ZIP_ER_NOZIP;
    std::string const text = ZipErrorText(&error);
    zip_error_fini(&error);
    if (notZip) CannotOpen("it is not a zip archive");
    CannotOpen("its zip archive is damaged (" + text + ")");
  }
  zip_error_fini(&error);

  zip_int64_t const count = zip_get_num_entries(m_zip->zip, 0);
  if (count < 0) CannotOpen("its zip archive is damaged (it gives no number of entries)");
  // Checked again with libzip's own count, because that is the number the reserve and the loop
  // below go by.
  if (static_cast<std::uint64_t>(count) > limits.entries) TooManyEntries(static_cast<std::uint64_t>(count), limits);

  std::unordered_set<std::string> folders;  // every folder some entry lies in
  m_entries.reserve(static_cast<std::size_t>(count));
  for (zip_uint64_t index = 0; index < static_cast<zip_uint64_t>(count); ++index) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    // ZIP_FL_ENC_RAW gives the name's bytes as stored; by default libzip may convert a name it
    // takes for another encoding. A field of stat means something only when its bit in valid is
    // set, so name and both sizes are required here.
    if (zip_stat_index(m_zip->zip, index, ZIP_FL_ENC_RAW, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME) ||
        !(stat.valid & ZIP_STAT_SIZE) || !(stat.valid & ZIP_STAT_COMP_SIZE)) {
      CannotOpen("its zip archive is damaged (entry " + to_hstring(index) +
                 " cannot be read: " + zip_strerror(m_zip->zip) + ")");
    }
    std::string name = stat.name;
    if (auto const fault = NameFault(name); !fault.empty()) Invalid(EntryText(name) + " " + fault);
    // A root folder is a root name as much as a root file: "AppxIdentity/x" would unpack a
    // folder where the store writes its own record.
    if (name.starts_with(kReservedPrefix) &&
        (name.find('/') != std::string::npos ||
         (name != kManifestEntry && name != kBlockMapEntry && name != kSignatureEntry))) {
      Invalid(EntryText(name) + " has a name that belongs to the package format: root names beginning with \"" +
              std::string(kReservedPrefix) + "\" are reserved");
    }

    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(m_zip->zip, index, 0, &system, &attributes) != 0) {
      CannotOpen("its zip archive is damaged (the attributes of " + Quoted(name) + " cannot be read)");
    }
    if (system == ZIP_OPSYS_UNIX) {
      // For entries made on Unix the upper 16 bits hold the file mode. A type of 0 means the
      // archiver recorded none, and the entry counts as a plain file.
      auto const type = (attributes >> 16) & S_IFMT;
      if (type == S_IFLNK) Invalid(EntryText(name) + " is a symbolic link; a package holds files only");
      if (type == S_IFDIR) Invalid(EntryText(name) + " is a folder; a package lists files only");
      if (type != 0 && type != S_IFREG) Invalid(EntryText(name) + " is not a regular file");
    } else if (system == ZIP_OPSYS_DOS && (attributes & kDosDirectory)) {
      Invalid(EntryText(name) + " is a folder; a package lists files only");
    }
    if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE) {
      Invalid(EntryText(name) + " is encrypted");
    }
    if ((stat.valid & ZIP_STAT_COMP_METHOD) && !zip_compression_method_supported(stat.comp_method, 0)) {
      Invalid(EntryText(name) + " is compressed with a method this system cannot read (" +
              to_hstring(stat.comp_method) + ")");
    }
    if (stat.size > limits.entryBytes) {
      Invalid(EntryText(name) + " is " + FormatSize(stat.size) + ", more than the " + FormatSize(limits.entryBytes) +
              " one entry may be");
    }
    // At a ratio of 1000, an entry of 10 compressed bytes may declare up to 10,000 bytes, and
    // 10,001 is refused. Empty entries skip the test, as they have nothing to expand.
    if (stat.size > 0 && (stat.comp_size == 0 || stat.size > limits.compressionRatio * stat.comp_size)) {
      Invalid(EntryText(name) + " expands from " + FormatSize(stat.comp_size) + " to " + FormatSize(stat.size) +
              ", more than " + to_hstring(limits.compressionRatio) + " times its compressed size");
    }
    // Checked after each addition, so the sum cannot wrap: with the default limits it is at most
    // 512 MiB plus one entry of 256 MiB when the test sees it.
    m_totalBytes += stat.size;
    if (m_totalBytes > limits.totalBytes) {
      Invalid("its entries hold more than the " + FormatSize(limits.totalBytes) + " a package may hold");
    }

    // A name cannot be both a file and a folder on disk, and the entries may come in either order.
    // With "a/b" first, "a" is found in folders; with "a" first, the loop below finds it in
    // m_index when "a/b" arrives.
    if (folders.contains(name)) Invalid(EntryText(name) + " is also the folder of another entry");
    for (std::size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1)) {
      auto const folder = name.substr(0, slash);
      if (m_index.contains(folder)) Invalid(EntryText(folder) + " is also the folder of another entry");
      folders.insert(folder);
    }
    // The index is the place the entry is about to take in m_entries, so this must precede the
    // push_back, which also moves the name away.
    if (!m_index.emplace(name, m_entries.size()).second) Invalid(EntryText(name) + " appears twice");
    // One execute bit of owner, group or others is enough: 0755 counts, 0644 does not.
    bool const executable = system == ZIP_OPSYS_UNIX && ((attributes >> 16) & 0111) != 0;
    m_entries.push_back({std::move(name), index, stat.size, stat.comp_size, executable});
  }
}

// Defined here because unique_ptr needs the complete Handle to delete it.
PackageArchive::~PackageArchive() = default;

// The pointer leads into m_entries, which does not change after construction, so it stays valid as
// long as the archive does.
ArchiveEntry const* PackageArchive::Find(std::string const& name) const {
  auto const found = m_index.find(name);
  return found == m_index.end() ? nullptr : &m_entries[found->second];
}

// Sink gets pieces before the entry is known to be whole. When Read throws, the caller must
// discard what it has received.
void PackageArchive::Read(ArchiveEntry const& entry, std::function<void(std::string_view)> const& sink) {
  struct File {
    zip_file_t* file;
    ~File() {
      if (file) zip_fclose(file);
    }
  } const file{zip_fopen_index(m_zip->zip, entry.index, 0)};
  if (!file.file) {
    CannotOpen(EntryText(entry.name) + " cannot be read (" + std::string(zip_strerror(m_zip->zip)) + ")");
  }
  std::array<char, kReadPiece> buffer;
  std::uint64_t total = 0;
  while (true) {
    zip_int64_t const got = zip_fread(file.file, buffer.data(), buffer.size());
    if (got < 0) {
      CannotOpen(EntryText(entry.name) + " is damaged (" + std::string(zip_file_strerror(file.file)) + ")");
    }
    if (got == 0) break;
    total += static_cast<std::uint64_t>(got);
    // Tested before the piece is passed on, so sink never gets more bytes than the entry declared.
    if (total > entry.size) {
      CannotOpen(EntryText(entry.name) + " holds more than the " + FormatSize(entry.size) + " its directory declares");
    }
    sink(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
  }
  // The data ended early. Too many bytes were caught in the loop, so this can only be a shortfall.
  if (total != entry.size) {
    CannotOpen(EntryText(entry.name) + " holds " + FormatSize(total) + ", not the " + FormatSize(entry.size) +
               " its directory declares");
  }
}

std::string PackageArchive::ReadAll(ArchiveEntry const& entry, std::uint64_t limit) {
  // Refusing by the declared size first keeps the reserve below within the limit, and Read then
  // holds the data to that size.
  if (entry.size > limit) {
    Invalid(EntryText(entry.name) + " is " + FormatSize(entry.size) + ", more than the " + FormatSize(limit) +
            " it may be");
  }
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(entry.size));
  Read(entry, [&](std::string_view piece) { bytes.append(piece); });
  return bytes;
}

}  // namespace winrt::impl
