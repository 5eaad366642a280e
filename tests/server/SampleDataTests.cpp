// The sample catalogue the demo serves: what the client and the demo rely on being in it.

#include <gtest/gtest.h>
#include <simdjson.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <pugixml.hpp>
#include <set>
#include <string>
#include <string_view>

#include "Catalogue.h"
#include "ServerProcess.h"
#include "StaticFolder.h"

namespace corvanta_test {
namespace {

using Corvanta::CatalogueServer::Catalogue;
using Corvanta::CatalogueServer::StaticFolder;

class SampleData : public ::testing::Test {
 protected:
  void SetUp() override {
    document = ReadFile(Folder() / "apps.json");
    // get() gives an error code that is true on failure. A fatal failure in SetUp makes GoogleTest
    // skip the test body, so no test walks an unset array.
    ASSERT_FALSE(parser.parse(document).get(entries)) << "apps.json is not a JSON array";
  }

  static std::filesystem::path Folder() { return ServerSourceFolder() / "data"; }

  // A text field of the record: a string or JSON null (which gives false in `isNull`).
  static bool TextOrNull(simdjson::dom::object record, char const* key, std::string_view& text, bool& isNull) {
    simdjson::dom::element value;
    // A missing key ends here as false, so absent and null are not the same: the field must be
    // present even when it has no value.
    if (record[key].get(value)) return false;
    isNull = value.is_null();
    // A number or an object is neither null nor convertible to text, so it gives false.
    return isNull || !value.get(text);
  }

  // Kept after parsing so that the last test can compare the built copy with it byte for byte.
  std::string document;
  // Owns the parsed tree that `entries` and the string views taken from it refer to, so it must
  // live as long as they do and must not parse anything else meanwhile.
  simdjson::dom::parser parser;
  simdjson::dom::array entries;
};

TEST_F(SampleData, HoldsAtLeastADozenRecordsWithUniqueIds) {
  EXPECT_GE(entries.size(), 12u);
  std::set<std::int64_t> ids;
  for (simdjson::dom::element entry : entries) {
    std::int64_t id = 0;
    ASSERT_FALSE(entry["id"].get(id));
    // insert() reports false in `second` when the id is already in the set.
    EXPECT_TRUE(ids.insert(id).second) << "id " << id << " is used twice";
  }
}

// The client decodes id and downloads into 32-bit integers and every other field as text or
// null; a record that does not fit would fail the whole list.
TEST_F(SampleData, RecordsHaveTheFieldsTheClientDecodes) {
  for (simdjson::dom::element entry : entries) {
    simdjson::dom::object record;
    ASSERT_FALSE(entry.get(record)) << "an entry is not an object";
    // Read as 64-bit, so a value beyond 32 bits is still read and then reported by the range
    // checks with its number.
    std::int64_t id = 0, downloads = 0;
    ASSERT_FALSE(record["id"].get(id));
    EXPECT_GE(id, std::numeric_limits<std::int32_t>::min());
    EXPECT_LE(id, std::numeric_limits<std::int32_t>::max());
    EXPECT_FALSE(record["downloads"].get(downloads)) << "id " << id;
    EXPECT_GE(downloads, 0) << "id " << id;
    EXPECT_LE(downloads, std::numeric_limits<std::int32_t>::max()) << "id " << id;
    for (char const* key : {"name", "author", "description", "icon", "downloadurl", "capabilities"}) {
      std::string_view text;
      bool isNull = false;
      EXPECT_TRUE(TextOrNull(record, key, text, isNull)) << "id " << id << ": \"" << key << "\" is not text or null";
    }
    std::string_view name;
    // The loop above accepts null for the name as well; this check narrows it to text.
    EXPECT_FALSE(record["name"].get(name)) << "id " << id << " has no name to show";
    // Eight is id, downloads and the six text fields. Their presence was checked above, so a
    // larger count means an extra field.
    EXPECT_EQ(record.size(), 8u) << "id " << id << " has fields the client does not know";
  }
}

TEST_F(SampleData, HasTheEdgeCasesTheClientMustShow) {
  // Each flag stays set once some record has shown the case, so the four cases may come from
  // different records.
  bool nullAuthor = false, nullIcon = false, nonAsciiName = false, longDescription = false;
  for (simdjson::dom::element entry : entries) {
    nullAuthor = nullAuthor || entry["author"].is_null();
    nullIcon = nullIcon || entry["icon"].is_null();
    std::string_view name, description;
    if (!entry["name"].get(name)) {
      // Bytes of a non-ASCII character in UTF-8 are 0x80 or above. Where char is signed they would
      // be negative and fail the comparison without the cast.
      for (char c : name) nonAsciiName = nonAsciiName || static_cast<unsigned char>(c) >= 0x80;
    }
    if (!entry["description"].get(description)) longDescription = longDescription || description.size() > 1000;
  }
  EXPECT_TRUE(nullAuthor) << "no record has \"author\": null";
  EXPECT_TRUE(nullIcon) << "no record has \"icon\": null";
  EXPECT_TRUE(nonAsciiName) << "no record has a name beyond ASCII";
  EXPECT_TRUE(longDescription) << "no description is longer than 1,000 bytes";
}

TEST_F(SampleData, EveryIconIsAnSvgFileTheServerServes) {
  for (simdjson::dom::element entry : entries) {
    std::string_view icon;
    // A null icon is allowed and does not convert to text, so the record is skipped.
    if (entry["icon"].get(icon)) continue;
    EXPECT_TRUE(StaticFolder::IsPlainName(icon)) << icon << " is a name the server refuses";
    auto const file = Folder() / "app_icons" / icon;
    // Fatal, so a missing file is reported as missing and not a second time as a parse error.
    ASSERT_TRUE(std::filesystem::is_regular_file(file)) << file << " is missing";
    pugi::xml_document svg;
    auto parsed = svg.load_file(file.c_str());
    EXPECT_TRUE(parsed) << file << ": " << parsed.description();
    // After a failed parse there may be no root element; pugixml then gives an empty name, and the
    // comparison fails without a crash.
    EXPECT_STREQ(svg.document_element().name(), "svg") << file;
  }
}

TEST_F(SampleData, EveryPackageNameIsOneTheServerServes) {
  for (simdjson::dom::element entry : entries) {
    std::string_view package;
    // Records whose downloadurl is null have no package to check.
    if (entry["downloadurl"].get(package)) continue;
    EXPECT_TRUE(StaticFolder::IsPlainName(package)) << package << " is a name the server refuses";
    EXPECT_TRUE(package.ends_with(".appx")) << package;
  }
}

// "internetClient, picturesLibrary": names separated by a comma and a space, or nothing.
TEST_F(SampleData, CapabilitiesAreACommaSeparatedList) {
  for (simdjson::dom::element entry : entries) {
    std::string_view capabilities;
    // An empty text has to be skipped here, as the loop would report it as one empty name.
    if (entry["capabilities"].get(capabilities) || capabilities.empty()) continue;
    std::size_t start = 0;
    for (;;) {
      // For "internetClient, picturesLibrary" the separator is found at 14, the first name is the
      // 14 characters before it, and the search goes on at 16. No further separator is found, so
      // the rest is the last name. A trailing ", " leaves an empty name and fails, and a comma
      // without a space stays inside the name and fails the letter check.
      auto comma = capabilities.find(", ", start);
      auto name = capabilities.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
      EXPECT_FALSE(name.empty()) << capabilities;
      for (char c : name) EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) << capabilities;
      if (comma == std::string_view::npos) break;
      start = comma + 2;
    }
  }
}

TEST_F(SampleData, IsWhatTheServerLoadsAndWhatTheBuildCopies) {
  auto catalogue = Catalogue::Load(Folder() / "apps.json");
  // Equal sizes show that the server's own loader kept as many records as the file holds.
  EXPECT_EQ(catalogue.Size(), entries.size());
  // Compares the bytes, so a built copy left over from before an edit to apps.json fails even if
  // its records would read the same.
  EXPECT_EQ(ReadFile(BuiltDataFolder() / "apps.json"), document);
}

}  // namespace
}  // namespace corvanta_test
