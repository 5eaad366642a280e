// What the JSON reader's fuzz target found (tests/fuzz/regressions/JsonReader), as the
// behaviour it broke.

#include <gtest/gtest.h>

#include <string>

#include "JsonTestSupport.h"
#include "SampleRecord.h"
#include "platform/data/JsonReader.h"

namespace {

using corvanta_test::Decimal;
using corvanta_test::FailureOf;
using corvanta_test::SampleRecord;
using winrt::Windows::Data::Json::JsonReader;

constexpr std::size_t kLimit = winrt::impl::kJsonMaxDepth;

// Arrays nested `levels` deep around one value.
std::string ArraysAround(std::size_t levels, std::string const& value) {
  return std::string(levels, '[') + value + std::string(levels, ']');
}

// The parser took the limit for empty arrays and objects only: a value at the deepest
// level that the limit allows was refused, with a message that said nowhere.
TEST(JsonFuzzFindings, AValueAtTheDeepestAllowedLevelDecodes) {
  auto const record = JsonReader::DecodeRecord<SampleRecord>("{\"x\":" + ArraysAround(kLimit - 1, "0") + ",\"id\":3}");
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->id, 3);

  auto const list = JsonReader::DecodeList<SampleRecord>("[{\"x\":" + ArraysAround(kLimit - 3, "{\"a\":1}") + "}]");
  ASSERT_TRUE(list.has_value());
  EXPECT_EQ(list->size(), 1u);

  std::string const deeper = "{\"x\":" + ArraysAround(kLimit, "0") + "}";
  EXPECT_EQ(FailureOf([&] { JsonReader::DecodeRecord<SampleRecord>(deeper); }),
            "the JSON text is not valid: arrays and objects are nested more than 64 levels deep (offset " +
                Decimal(5 + kLimit - 1) + ")");
}

}  // namespace
