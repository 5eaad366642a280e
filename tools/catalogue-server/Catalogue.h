#pragma once
// Catalogue: the data folder's apps.json, read once at start-up. The document is served as it
// is on disk; each record is also kept on its own, as compact JSON, for the lookup by id. Load
// throws std::runtime_error naming the file and the entry at fault: an unreadable file, JSON
// that does not parse, a document that is not an array of objects, an entry without an integer
// "id", or an id used twice.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace Corvanta::CatalogueServer {

class Catalogue {
 public:
  static Catalogue Load(std::filesystem::path const& file);

  std::string const& Document() const { return m_document; }
  std::size_t Size() const { return m_records.size(); }
  // The record whose "id" is `id`, as one JSON object; null when there is none.
  std::string const* Find(std::int64_t id) const;

  // An id as a request path carries it: decimal digits, optionally after a minus sign, and
  // nothing else (no plus sign, space or exponent); empty when it is not one or out of range.
  static std::optional<std::int64_t> ParseId(std::string_view text);

 private:
  std::string m_document;
  std::unordered_map<std::int64_t, std::string> m_records;
};

}  // namespace Corvanta::CatalogueServer
