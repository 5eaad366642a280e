// The JSON reader's decoding of lists and records: what is absent, what fills which field,
// what is ignored, and which values fail with which message.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "JsonTestSupport.h"
#include "SampleRecord.h"
#include "platform/data/JsonReader.h"

namespace {

using corvanta_test::Decimal;
using corvanta_test::FailureOf;
using corvanta_test::SampleRecord;
using corvanta_test::SampleValues;
using winrt::Windows::Data::Json::JsonReader;

// The id standing for a null entry in a list case.
constexpr std::int32_t kNullEntry = std::numeric_limits<std::int32_t>::min();

// The part of the message that stays the same for a refused int32 value. What follows is the
// number as it was written, such as 1.5, or the kind of the value, such as "a text".
std::string const kWholeNumber = "must be a whole number from -2147483648 to 2147483647, not ";

struct ListCase {
  char const* name;
  std::string_view text;
  std::optional<std::vector<std::int32_t>> ids;  // none: absent, unless an error is expected
  std::string error;                             // the whole message, when decoding fails
};

class ListTest : public testing::TestWithParam<ListCase> {};

// A case ends in one of three ways: a failure with an exact message, an absent list, or a list
// with the given ids. The error is looked at first, because cases that fail leave ids empty as
// well and would otherwise be taken for absent ones.
TEST_P(ListTest, Decodes) {
  auto const& c = GetParam();
  if (!c.error.empty()) {
    EXPECT_EQ(FailureOf([&] { JsonReader::DecodeList<SampleRecord>(c.text); }), c.error);
    return;
  }
  auto const list = JsonReader::DecodeList<SampleRecord>(c.text);
  if (!c.ids) {
    EXPECT_FALSE(list.has_value());
    return;
  }
  // Stops here if there is no list, since the loop below dereferences it.
  ASSERT_TRUE(list.has_value());
  std::vector<std::int32_t> ids;
  // A null entry is turned into kNullEntry, so one comparison checks the number of entries, their
  // order and where the nulls are. For [{"id":1}, null, {"id":3}] the result is 1, kNullEntry, 3.
  // No case here may use that smallest int32 as a real id.
  for (auto const& record : *list) ids.push_back(record ? record->id : kNullEntry);
  EXPECT_EQ(ids, *c.ids);
}

// An empty text, white space and null give an absent list, while [] gives a list without entries.
// Messages count entries from 1 but bytes from 0: in [{"id":1}] [] the second array starts at
// offset 11. A refused number is quoted as it was written, so 1e2 stays 1e2 and does not become
// 100, which means that its place in the source has to be found again past the entries before it.
INSTANTIATE_TEST_SUITE_P(
    Lists, ListTest,
    testing::Values(
        ListCase{"EmptyArray", "[]", std::vector<std::int32_t>{}, ""},
        ListCase{"ThreeInOrder", R"([{"id":3},{"id":1},{"id":2}])", std::vector<std::int32_t>{3, 1, 2}, ""},
        ListCase{"NullEntryInTheMiddle", R"([{"id":1}, null, {"id":3}])", std::vector<std::int32_t>{1, kNullEntry, 3},
                 ""},
        ListCase{"WhiteSpaceAround", " \r\n\t[ {\"id\" : 1} ]\n\t ", std::vector<std::int32_t>{1}, ""},
        ListCase{"Null", "null", std::nullopt, ""}, ListCase{"NullInWhiteSpace", "\n null \t", std::nullopt, ""},
        ListCase{"Empty", "", std::nullopt, ""}, ListCase{"WhiteSpaceOnly", " \t\r\n ", std::nullopt, ""},
        ListCase{"Object", R"({"id":1})", std::nullopt, "the JSON text is an object, but a list was expected"},
        ListCase{"Number", "5", std::nullopt, "the JSON text is a number, but a list was expected"},
        ListCase{"Text", R"("[]")", std::nullopt, "the JSON text is a text, but a list was expected"},
        ListCase{"True", "true", std::nullopt, "the JSON text is true, but a list was expected"},
        ListCase{"SecondArray", R"([{"id":1}] [])", std::nullopt,
                 "the JSON text is not valid: unexpected characters after the value (offset 11)"},
        ListCase{"StrayCharacters", R"([{"id":1}] x)", std::nullopt,
                 "the JSON text is not valid: unexpected characters after the value (offset 11)"},
        ListCase{"EntryIsANumber", R"([{"id":1}, 5])", std::nullopt,
                 "entry 2 is a number, but a record (an object) or null was expected"},
        ListCase{"EntryIsAList", R"([[]])", std::nullopt,
                 "entry 1 is a list, but a record (an object) or null was expected"},
        ListCase{"EntryIsAText", R"([null, null, "x"])", std::nullopt,
                 "entry 3 is a text, but a record (an object) or null was expected"},
        ListCase{"EntryIsFalse", R"([false])", std::nullopt,
                 "entry 1 is false, but a record (an object) or null was expected"},
        ListCase{"FractionInAnEntry", R"([{"id":1}, {"id":2}, {"name":"c", "id":1.5}])", std::nullopt,
                 "entry 3: \"id\" " + kWholeNumber + "1.5"},
        ListCase{"NumberAsAName", R"([{"id":1}, {"id":2, "name":42}])", std::nullopt,
                 "entry 2: \"name\" must be a text or null, not a number"},
        // The source text is found past entries full of strings, brackets and escapes.
        ListCase{"ExponentAfterTrickyEntries", R"([{"note":"a \"}] [\\", "x":[{"y":"]"}]}, null, {"id": 1e2 }])",
                 std::nullopt, "entry 3: \"id\" " + kWholeNumber + "1e2"}),
    corvanta_test::CaseName());

struct RecordCase {
  char const* name;
  std::string_view text;
  // Also empty when an error is expected, so the test must look at the error first.
  std::optional<SampleValues> values;  // none: absent, unless an error is expected
  std::string error;                   // the whole message, when decoding fails
};

class RecordTest : public testing::TestWithParam<RecordCase> {};

// Follows the same order as the list test: error, then absence, then values. An absent record is a
// null pointer here, where an absent list is an empty optional.
TEST_P(RecordTest, Decodes) {
  auto const& c = GetParam();
  if (!c.error.empty()) {
    EXPECT_EQ(FailureOf([&] { JsonReader::DecodeRecord<SampleRecord>(c.text); }), c.error);
    return;
  }
  auto const record = JsonReader::DecodeRecord<SampleRecord>(c.text);
  if (!c.values) {
    EXPECT_EQ(record, nullptr);
    return;
  }
  ASSERT_NE(record, nullptr);
  // Compares the fields as one value, so a field that was changed by mistake is noticed even when
  // the case is about another one.
  EXPECT_EQ(corvanta_test::ValuesOf(*record), *c.values);
}

// A key that does not occur leaves the default in place: id 0, no name, count 7 and note "none". A
// null for a text field is different, as it replaces the default, so "note":null ends up absent
// instead of "none". When a key occurs twice the last value wins, yet the earlier one must still
// fit the field: {"id":"1","id":2} fails. Unknown keys are skipped but still have to hold valid
// JSON within the reader's number limits: 18446744073709551615 and 1e-400 pass,
// -9223372036854775809 and 1e400 do not.
INSTANTIATE_TEST_SUITE_P(
    Records, RecordTest,
    testing::Values(
        RecordCase{"AllFields", R"({"id":5,"name":"Five","count":-3,"note":"n"})", SampleValues{5, "Five", -3, "n"},
                   ""},
        RecordCase{"AnyKeyOrder", R"({"note":"n","count":-3,"name":"Five","id":5})", SampleValues{5, "Five", -3, "n"},
                   ""},
        RecordCase{"NullTextsAreAbsent", R"({"name":null,"note":null})", SampleValues{0, std::nullopt, 7, std::nullopt},
                   ""},
        RecordCase{"MissingKeysKeepDefaults", "{}", SampleValues{}, ""},
        RecordCase{"EmptyTextIsNotAbsent", R"({"name":""})", SampleValues{0, "", 7, "none"}, ""},
        RecordCase{"UnknownKeysOfEveryKind",
                   R"({"s":"x","int":-7,"big":18446744073709551615,"real":-1.5e-3,"tiny":1e-400,"t":true,"f":false,
                       "z":null,"a":[1,[2,{"id":9}],"]"],"o":{"id":"nested","name":{}},"id":1,"e":{},"l":[]})",
                   SampleValues{1, std::nullopt, 7, "none"}, ""},
        RecordCase{"KeysAreCaseSensitive", R"({"ID":5,"Name":"x","id ":6})", SampleValues{}, ""},
        RecordCase{"EscapedKeyMatches", R"({"\u0069d":3,"n\u0061me":"N"})", SampleValues{3, "N", 7, "none"}, ""},
        RecordCase{"KeyTwiceLastWins", R"({"id":1,"name":"a","id":2,"name":null})",
                   SampleValues{2, std::nullopt, 7, "none"}, ""},
        RecordCase{"KeyTwiceEachValueChecked", R"({"id":"1","id":2})", std::nullopt,
                   "\"id\" " + kWholeNumber + "a text"},
        RecordCase{"Null", " null ", std::nullopt, ""}, RecordCase{"Empty", "", std::nullopt, ""},
        RecordCase{"WhiteSpaceOnly", "\r\n", std::nullopt, ""},
        RecordCase{"List", R"([{"id":1}])", std::nullopt,
                   "the JSON text is a list, but a record (an object) was expected"},
        RecordCase{"Number", "1", std::nullopt, "the JSON text is a number, but a record (an object) was expected"},
        RecordCase{"SecondObject", R"({"id":1}{"id":2})", std::nullopt,
                   "the JSON text is not valid: unexpected characters after the value (offset 8)"},
        // A value under an unknown key is still checked as JSON.
        RecordCase{"UnknownKeyBadWord", R"({"x":tru,"id":1})", std::nullopt,
                   "the JSON text is not valid: 'tru' is not a JSON value (the words of JSON are true, false and null) "
                   "(offset 5)"},
        RecordCase{"UnknownKeyLeadingZero", R"({"x":[01]})", std::nullopt,
                   "the JSON text is not valid: a number must not start with a 0 followed by digits (offset 6)"},
        RecordCase{"UnknownKeyTrailingComma", R"({"x":[1,],"id":1})", std::nullopt,
                   "the JSON text is not valid: a value was expected, not ']' (offset 8)"},
        RecordCase{"UnknownKeyLoneSurrogate", R"({"x":"\ud800","id":1})", std::nullopt,
                   "the JSON text is not valid: the escape \\ud800 is a lone high surrogate (it must be followed by "
                   "a low surrogate \\udc00-\\udfff) (offset 6)"},
        RecordCase{"UnknownKeySingleQuotes", R"({"x":'a'})", std::nullopt,
                   "the JSON text is not valid: a value was expected, not a single quote (JSON strings take double "
                   "quotes) (offset 5)"},
        RecordCase{"UnknownKeyHugeNumber", R"({"x":1e400})", std::nullopt,
                   "the JSON text is not valid: the number '1e400' is too large for a double-precision number "
                   "(offset 5)"},
        RecordCase{"UnknownKeyHugeInteger", R"({"x":-9223372036854775809})", std::nullopt,
                   "the JSON text is not valid: the number '-9223372036854775809' is beyond what this reader holds "
                   "(64-bit integers) (offset 5)"},
        // Each field's name in its message.
        RecordCase{"CountIsAFraction", R"({"id":1,"count":0.5})", std::nullopt, "\"count\" " + kWholeNumber + "0.5"},
        RecordCase{"NoteIsTrue", R"({"note":true})", std::nullopt, "\"note\" must be a text or null, not true"},
        RecordCase{"NameIsANumber", R"({"name":1})", std::nullopt, "\"name\" must be a text or null, not a number"},
        RecordCase{"NameIsFalse", R"({"name":false})", std::nullopt, "\"name\" must be a text or null, not false"},
        RecordCase{"NameIsAnObject", R"({"name":{}})", std::nullopt, "\"name\" must be a text or null, not an object"},
        RecordCase{"NameIsAList", R"({"name":["a"]})", std::nullopt, "\"name\" must be a text or null, not a list"}),
    corvanta_test::CaseName());

// The forms a value of an int32 field may take: a JSON integer within 32 bits, nothing else.
struct WholeNumberCase {
  char const* name;
  // Put into the text unchanged, so a case decides on quotes, signs and exponents itself.
  std::string_view written;
  std::optional<std::int32_t> value;  // none: fails, naming `shown`
  // The end of the expected message; left empty in the cases that succeed.
  std::string_view shown;
};

class WholeNumberTest : public testing::TestWithParam<WholeNumberCase> {};

TEST_P(WholeNumberTest, Decodes) {
  auto const& c = GetParam();
  // The blanks on both sides are part of the test. For 1.5 the text is {"id": 1.5 }, and the
  // message must end in 1.5 without the blank that follows.
  std::string const text = "{\"id\": " + std::string(c.written) + " }";
  if (c.value) {
    auto const record = JsonReader::DecodeRecord<SampleRecord>(text);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->id, *c.value);
  } else {
    EXPECT_EQ(FailureOf([&] { JsonReader::DecodeRecord<SampleRecord>(text); }),
              "\"id\" " + kWholeNumber + std::string(c.shown));
  }
}

// The written form decides, not the value: -0 is taken as 0, but 1.0, -0.0 and 1e2 are refused
// although they are whole. Numbers just past 32 bits, and 9223372036854775808, which is past a
// signed 64-bit integer, get the same message as a fraction. A long number is cut after 32
// characters and ends in three dots. Null is refused as well, unlike for the text fields.
INSTANTIATE_TEST_SUITE_P(
    Int32, WholeNumberTest,
    testing::Values(WholeNumberCase{"Zero", "0", 0, ""}, WholeNumberCase{"MinusZero", "-0", 0, ""},
                    WholeNumberCase{"Largest", "2147483647", 2147483647, ""},
                    WholeNumberCase{"Smallest", "-2147483648", std::numeric_limits<std::int32_t>::min(), ""},
                    WholeNumberCase{"OnePastLargest", "2147483648", std::nullopt, "2147483648"},
                    WholeNumberCase{"OnePastSmallest", "-2147483649", std::nullopt, "-2147483649"},
                    WholeNumberCase{"BeyondInt64", "9223372036854775808", std::nullopt, "9223372036854775808"},
                    WholeNumberCase{"WholeFraction", "1.0", std::nullopt, "1.0"},
                    WholeNumberCase{"MinusZeroFraction", "-0.0", std::nullopt, "-0.0"},
                    WholeNumberCase{"Fraction", "1.5", std::nullopt, "1.5"},
                    WholeNumberCase{"Exponent", "1e2", std::nullopt, "1e2"},
                    WholeNumberCase{"SignedExponent", "1E+2", std::nullopt, "1E+2"},
                    WholeNumberCase{"LongFractionIsCut", "3.14159265358979323846264338327950288", std::nullopt,
                                    "3.141592653589793238462643383279..."},
                    WholeNumberCase{"QuotedNumber", "\"1\"", std::nullopt, "a text"},
                    WholeNumberCase{"Null", "null", std::nullopt, "null"},
                    WholeNumberCase{"True", "true", std::nullopt, "true"},
                    WholeNumberCase{"List", "[1]", std::nullopt, "a list"},
                    WholeNumberCase{"Object", "{}", std::nullopt, "an object"}),
    corvanta_test::CaseName());

// Each thread keeps a parser of its own; threads decoding at once see only their own text.
TEST(JsonReaderThreads, ThreadsDecodeAtTheSameTime) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 200;
  // One slot per thread, allocated before the threads start, so no two threads write the same
  // string and no lock is needed. An empty slot means that the thread saw no wrong result.
  std::vector<std::string> failures(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The number t is copied because the loop changes it while threads run; failures is shared by
    // reference and outlives them, since they are joined below.
    threads.emplace_back([t, &failures] {
      std::string const id = Decimal(t);
      // The text differs from thread to thread in its ids and its name. Thread 2 decodes
      // [{"id":2,"name":"thread 2"},{"id":2}], so any value that comes from another thread's text
      // shows up as a different number.
      std::string const text = "[{\"id\":" + id + ",\"name\":\"thread " + id + "\"},{\"id\":" + id + "}]";
      // Ends at the first wrong round, so the message names that round and is not overwritten by
      // later ones.
      for (int round = 0; round < kRounds && failures[t].empty(); ++round) {
        auto const list = JsonReader::DecodeList<SampleRecord>(text);
        // The order matters: presence and size are tested before the entries are indexed.
        if (!list || list->size() != 2 || (*list)[0]->id != t || (*list)[1]->id != t ||
            (*list)[0]->name != "thread " + id) {
          failures[t] = "thread " + id + " decoded something else in round " + Decimal(round);
        }
      }
    });
  }
  // The slots may be read only after every thread has ended. The checks are made here, on the
  // test's own thread, and comparing with an empty string prints the message of a thread that
  // failed.
  for (auto& thread : threads) thread.join();
  for (auto const& failure : failures) EXPECT_EQ(failure, "");
}

}  // namespace
