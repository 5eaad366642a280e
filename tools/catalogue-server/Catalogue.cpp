/*
 * Loads a JSON array of applications into memory and answers lookups by id. Load reads the whole
 * text, checks every entry and fills the map of records, so a fault surfaces as an exception and a
 * returned Catalogue is complete. Find then looks only in that map, without parsing again, and
 * ParseId turns request text into the key that Find takes.
 */
#include "Catalogue.h"

#include <simdjson.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/foundation/Strings.h"

namespace Corvanta::CatalogueServer {

namespace {

std::string ReadWhole(std::filesystem::path const& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string() + ": it is missing or not readable");
  std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) throw std::runtime_error("cannot read " + file.string() + ": the read failed");
  return content;
}

}  // namespace

Catalogue Catalogue::Load(std::filesystem::path const& file) {
  Catalogue catalogue;
  catalogue.m_document = ReadWhole(file);
  std::string const where = file.string();

  simdjson::dom::parser parser;
  simdjson::dom::element root;
  if (auto error = parser.parse(catalogue.m_document).get(root); error) {
    throw std::runtime_error(where + " is not valid JSON: " + simdjson::error_message(error));
  }
  simdjson::dom::array entries;
  if (root.get_array().get(entries)) throw std::runtime_error(where + " must hold a JSON array of applications");

  std::size_t index = 0;
  for (simdjson::dom::element entry : entries) {
    // Raised before any check, so messages count from 1: the first element is "entry 1".
    ++index;
    std::string const which = where + ": entry " + winrt::to_hstring(index);
    simdjson::dom::object record;
    if (entry.get_object().get(record)) throw std::runtime_error(which + " is not a JSON object");
    simdjson::dom::element idValue;
    std::int64_t id = 0;
    // Each get returns an error code that is zero on success, so the second test runs only when
    // the field exists. Values such as "7" in quotes or 7.5 fail it.
    if (record["id"].get(idValue) || idValue.get_int64().get(id)) {
      throw std::runtime_error(which + " has no integer \"id\"");
    }
    // try_emplace leaves an existing key alone and reports false, which is how a repeated id is
    // noticed. The entry is turned into text here because its element refers to memory of the
    // parser, which ends with this function.
    if (!catalogue.m_records.try_emplace(id, simdjson::to_string(entry)).second)
      throw std::runtime_error(which + " repeats the id " + winrt::to_hstring(id) + " of an earlier entry");
  }
  return catalogue;
}

// The pointer leads into the map, so it is valid only while this Catalogue lives.
std::string const* Catalogue::Find(std::int64_t id) const {
  auto found = m_records.find(id);
  return found == m_records.end() ? nullptr : &found->second;
}

std::optional<std::int64_t> Catalogue::ParseId(std::string_view text) {
  std::string_view digits = text.starts_with('-') ? text.substr(1) : text;
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::int64_t id = 0;
  // Parses the text with its sign. 9223372036854775808 passes the digit check above but does not
  // fit, so ec is set and the result is empty.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return id;
}

}  // namespace Corvanta::CatalogueServer
