// Records as the item template sees them (binding by field name) and the catalogue's own
// record decoded from the server's JSON.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "JsonTestSupport.h"
#include "SampleRecord.h"
#include "catalogue/CorvaApp.h"
#include "platform/data/JsonReader.h"
#include "platform/foundation/PropertyValue.h"

namespace {

using corvanta_test::Decimal;
using corvanta_test::SampleRecord;
using winrt::Windows::Data::Json::JsonReader;
using winrt::Windows::Foundation::IInspectable;

// One row of the binding table: `json` is decoded into a SampleRecord and `property` is looked up
// in it. The test looks at `number` first and `text` second, so a row sets at most one of them. An
// engaged but empty `text` still expects a boxed string, unlike nullopt.
struct BindingCase {
  char const* name;
  std::string_view json;
  std::string_view property;
  std::optional<std::int32_t> number;  // a boxed int32
  std::optional<winrt::hstring> text;  // a boxed hstring; neither: null
};

class BindingTest : public testing::TestWithParam<BindingCase> {};

// Decodes the row's JSON, asks the record for one property by name, and unboxes the answer as the
// type the row expects.
TEST_P(BindingTest, GivesTheFieldBoxed) {
  auto const& c = GetParam();
  auto const record = JsonReader::DecodeRecord<SampleRecord>(c.json);
  ASSERT_NE(record, nullptr);
  // The lookup goes through the interface, where a field is known only by its run-time name. The
  // reference is valid only while `record` holds the object.
  winrt::impl::IBindingSource const& source = *record;
  IInspectable const value = source.GetBindingValue(c.property);
  if (c.number) {
    EXPECT_EQ(winrt::try_unbox_value<std::int32_t>(value), c.number);
    // Unboxing must match the exact type: -12 boxed as an int32 gives nothing when asked for as a
    // uint32.
    EXPECT_EQ(winrt::try_unbox_value<std::uint32_t>(value), std::nullopt) << "an int32 field boxes an int32";
  } else if (c.text) {
    EXPECT_EQ(winrt::try_unbox_value<winrt::hstring>(value), c.text);
  } else {
    EXPECT_FALSE(value) << "expected a null value";
  }
}

// The defaults in SampleRecord tell a skipped key from a null one: `{}` leaves `count` at 7, while
// `"note":null` must clear the "none" already there. A name that matches no field, even by case
// alone as "Id" does, gives null and no failure.
INSTANTIATE_TEST_SUITE_P(
    Records, BindingTest,
    testing::Values(BindingCase{"Number", R"({"id":-12})", "id", -12, std::nullopt},
                    BindingCase{"DefaultNumber", "{}", "count", 7, std::nullopt},
                    BindingCase{"Text", R"({"name":"Ålesund"})", "name", std::nullopt, "Ålesund"},
                    BindingCase{"EmptyText", R"({"name":""})", "name", std::nullopt, ""},
                    BindingCase{"AbsentText", R"({"name":null})", "name", std::nullopt, std::nullopt},
                    BindingCase{"NullReplacesADefault", R"({"note":null})", "note", std::nullopt, std::nullopt},
                    BindingCase{"UnknownProperty", R"({"id":1})", "title", std::nullopt, std::nullopt},
                    BindingCase{"NamesAreCaseSensitive", R"({"id":1})", "Id", std::nullopt, std::nullopt}),
    corvanta_test::CaseName());

TEST(CorvaAppRecord, DecodesEveryField) {
  auto const list = JsonReader::DecodeList<Corvanta::CorvaApp>(R"([
    {"id": 7, "name": "Pocket Ledger", "author": "Brightwater Labs", "description": "A budget book.",
     "icon": "ledger.svg", "downloadurl": "ledger-1.0.0.appx", "downloads": 2147483647,
     "capabilities": "internetClient, documentsLibrary"},
    {"id": 8, "name": "日記帳", "author": null, "description": null, "icon": null, "downloadurl": null,
     "downloads": 0, "capabilities": null}
  ])");
  // Fatal, because the lines below dereference the list and index its two entries.
  ASSERT_TRUE(list.has_value());
  ASSERT_EQ(list->size(), 2u);

  auto const& first = *(*list)[0];
  EXPECT_EQ(first.id, 7);
  EXPECT_EQ(first.name, "Pocket Ledger");
  EXPECT_EQ(first.author, "Brightwater Labs");
  EXPECT_EQ(first.description, "A budget book.");
  EXPECT_EQ(first.icon, "ledger.svg");
  EXPECT_EQ(first.downloadurl, "ledger-1.0.0.appx");
  // The largest int32, so a reader that narrowed or rounded the number would show here.
  EXPECT_EQ(first.downloads, 2147483647);
  EXPECT_EQ(first.capabilities, "internetClient, documentsLibrary");

  auto const& second = *(*list)[1];
  EXPECT_EQ(second.id, 8);
  EXPECT_EQ(second.name, "日記帳");
  EXPECT_EQ(second.author, std::nullopt);
  EXPECT_EQ(second.description, std::nullopt);
  EXPECT_EQ(second.icon, std::nullopt);
  EXPECT_EQ(second.downloadurl, std::nullopt);
  EXPECT_EQ(second.capabilities, std::nullopt);

  // Zero is a value and must arrive boxed, whereas the absent icon below gives a null object.
  EXPECT_EQ(winrt::try_unbox_value<std::int32_t>(second.GetBindingValue("downloads")), 0);
  EXPECT_FALSE(second.GetBindingValue("icon"));
}

TEST(CorvaAppRecord, InstallByIdDecodesOneRecord) {
  auto const app = JsonReader::DecodeRecord<Corvanta::CorvaApp>(
      R"({"id":3,"name":"Ålesund Weather","downloads":9312,"icon":"alesund-weather.svg"})");
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(app->id, 3);
  EXPECT_EQ(app->name, "Ålesund Weather");
  EXPECT_EQ(app->downloads, 9312);
  EXPECT_EQ(app->author, std::nullopt) << "a missing key leaves the field absent";
}

// The catalogue server's sample data is what the demo shows: it must decode.
TEST(CorvaAppRecord, TheSampleCatalogueDecodes) {
  // Binary mode hands the file's bytes to the decoder without newline translation.
  std::ifstream file(SAMPLE_CATALOGUE, std::ios::binary);
  ASSERT_TRUE(file) << "cannot read " << SAMPLE_CATALOGUE;
  // Braces are needed: with parentheses this line would declare a function.
  std::string const text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  auto const list = JsonReader::DecodeList<Corvanta::CorvaApp>(text);
  ASSERT_TRUE(list.has_value());
  // With an empty list the loop below would check nothing and the test would pass.
  ASSERT_FALSE(list->empty());
  std::set<std::int32_t> ids;
  for (auto const& app : *list) {
    ASSERT_NE(app, nullptr);
    EXPECT_TRUE(app->name.has_value()) << "entry with id " << Decimal(app->id);
    // `insert` gives false in `second` when the id is already in the set, so ids 3, 5, 3 fail at
    // the third entry. The check is not fatal, so later repeats are reported too.
    EXPECT_TRUE(ids.insert(app->id).second) << "the id " << Decimal(app->id) << " is given twice";
  }
}

}  // namespace
