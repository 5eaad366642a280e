#pragma once
// BlockMap: what AppxBlockMap.xml says each entry of a package holds: its size and the
// SHA-256 of its bytes (see PackageFormat.h). Parse refuses a block map that is not
// well-formed, names an entry twice or gives a size or digest that is not one, with
// ERROR_INSTALL_INVALID_PACKAGE.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace winrt::impl {

struct BlockMapFile {
  std::string name;
  std::uint64_t size = 0;
  std::string digest;  // 64 lowercase hex digits
};

class BlockMap {
 public:
  static BlockMap Parse(std::string_view xml);

  std::vector<BlockMapFile> const& Files() const noexcept { return m_files; }
  // Null when the block map does not list `name`.
  BlockMapFile const* Find(std::string const& name) const;

 private:
  std::vector<BlockMapFile> m_files;
  std::unordered_map<std::string, std::size_t> m_index;
};

}  // namespace winrt::impl
