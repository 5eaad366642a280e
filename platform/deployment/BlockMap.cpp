/*
 * Turns a package's XML block map into a list of files, each with a size and SHA-256 digest, that
 * can be looked up by name. Parse checks the root element and then each entry in turn; the first
 * problem throws through Invalid, so a caller never receives a partly filled map. Find then
 * answers from the index built along the way.
 */
#include "BlockMap.h"

#include <pugixml.hpp>

#include <charconv>

#include "../foundation/HresultError.h"
#include "../foundation/Strings.h"
#include "PackageFormat.h"

namespace winrt::impl {

namespace {

[[noreturn]] void Invalid(std::string const& why) {
  throw hresult_error(ERROR_INSTALL_INVALID_PACKAGE, "its " + std::string(kBlockMapEntry) + " is not valid: " + why);
}

bool ParseSize(std::string_view text, std::uint64_t& size) {
  // The largest 64-bit value has 20 digits, so longer texts are refused, zero-padded ones
  // included. Twenty digits can still overflow, which the conversion reports below.
  if (text.empty() || text.size() > 20) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  auto const [end, ec] = std::from_chars(text.data(), text.data() + text.size(), size);
  return ec == std::errc{} && end == text.data() + text.size();
}

bool ParseDigest(std::string_view text, std::string& digest) {
  if (text.size() != 64) return false;
  digest.clear();
  for (char c : text) {
    // Upper case is folded to lower, so both spellings of a digest are stored as the same string.
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    digest.push_back(c);
  }
  return true;
}

}  // namespace

BlockMap BlockMap::Parse(std::string_view xml) {
  pugi::xml_document document;
  auto const parsed = document.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!parsed) {
    Invalid(std::string("it is not well-formed XML (") + parsed.description() + " at byte " +
            to_hstring(parsed.offset) + ")");
  }
  auto const root = document.document_element();
  if (std::string_view(root.name()) != "BlockMap") {
    Invalid("its root element is <" + std::string(root.name()) + ">, not <BlockMap>");
  }
  // A missing attribute reads as an empty string in pugixml, so it fails this test as well.
  if (std::string_view(root.attribute("HashMethod").value()) != "SHA256") {
    Invalid("its HashMethod is \"" + std::string(root.attribute("HashMethod").value()) + "\", not \"SHA256\"");
  }

  BlockMap map;
  for (auto const& element : root.children()) {
    // Text between the elements is also a child node and is passed over.
    if (element.type() != pugi::node_element) continue;
    if (std::string_view(element.name()) != "File") {
      Invalid("it holds a <" + std::string(element.name()) + "> element; only <File> elements belong there");
    }
    BlockMapFile file;
    file.name = element.attribute("Name").value();
    if (file.name.empty()) Invalid("one of its <File> elements has no Name");
    if (!ParseSize(element.attribute("Size").value(), file.size)) {
      Invalid("the Size of \"" + file.name + "\" is not a number of bytes");
    }
    if (!ParseDigest(element.attribute("Digest").value(), file.digest)) {
      Invalid("the Digest of \"" + file.name + "\" is not 64 hexadecimal digits");
    }
    // The index stores the position the file is about to take, which stays right when the vector
    // grows. This must precede the push, which moves the name away.
    if (!map.m_index.emplace(file.name, map.m_files.size()).second) Invalid("it lists \"" + file.name + "\" twice");
    map.m_files.push_back(std::move(file));
  }
  return map;
}

// The pointer leads into the map's own storage, so it must not outlive the map; an unlisted name
// gives null.
BlockMapFile const* BlockMap::Find(std::string const& name) const {
  auto const found = m_index.find(name);
  return found == m_index.end() ? nullptr : &m_files[found->second];
}

}  // namespace winrt::impl
