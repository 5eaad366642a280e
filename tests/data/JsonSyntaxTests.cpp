// What the JSON reader takes as JSON text: RFC 8259 over the whole text, UTF-8, and a
// bounded nesting. A text that is not valid fails the same way whether a list or a record
// was asked for, with a message that says what is wrong and at which byte offset.

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "JsonTestSupport.h"
#include "SampleRecord.h"
#include "platform/data/JsonReader.h"

namespace {

using corvanta_test::Decimal;
using corvanta_test::FailureOf;
using corvanta_test::SampleRecord;
using winrt::Windows::Data::Json::JsonReader;

struct SyntaxCase {
  char const* name;
  // A string rather than a view, because some cases put their text together at run time and one
  // contains a NUL byte.
  std::string text;
  std::string error;  // after "the JSON text is not valid: "
};

class SyntaxTest : public testing::TestWithParam<SyntaxCase> {};

// Syntax is judged before the kind of value. The text 1 2 is neither a list nor a record, yet both
// calls must report the stray characters and not that a number was found. For the same reason [1]
// [2] fails on its second array and not on the entry 1.
TEST_P(SyntaxTest, FailsNamingWhere) {
  auto const& c = GetParam();
  std::string const expected = "the JSON text is not valid: " + c.error;
  EXPECT_EQ(FailureOf([&] { JsonReader::DecodeList<SampleRecord>(c.text); }), expected);
  EXPECT_EQ(FailureOf([&] { JsonReader::DecodeRecord<SampleRecord>(c.text); }), expected);
}

using namespace std::string_view_literals;

// Offsets count bytes from 0 and point at the character that does not fit: in {"a":1,} that is the
// brace at 7. If the text ends too early inside an array or object, the offset is the length of
// the text, so [1 gives 2. An unclosed string is reported at its opening quote instead. The NUL
// case passes its length explicitly, since a plain literal would end at the NUL and leave a valid
// [].
INSTANTIATE_TEST_SUITE_P(
    Structure, SyntaxTest,
    testing::Values(
        SyntaxCase{"SecondValue", "[1] [2]", "unexpected characters after the value (offset 4)"},
        SyntaxCase{"StrayCharacter", "[1] x", "unexpected characters after the value (offset 4)"},
        SyntaxCase{"TwoScalars", "1 2", "unexpected characters after the value (offset 2)"},
        SyntaxCase{"NulAfterTheValue", std::string("[]\0", 3), "unexpected characters after the value (offset 2)"},
        SyntaxCase{"CommentBefore", "/* c */ []", "comments are not allowed in JSON (offset 0)"},
        SyntaxCase{"CommentAfter", "[] // c", "comments are not allowed in JSON (offset 3)"},
        SyntaxCase{"CommentInside", "[1, /* c */ 2]", "comments are not allowed in JSON (offset 4)"},
        SyntaxCase{"ByteOrderMark", "\xEF\xBB\xBF[]", "a byte-order mark (EF BB BF) is not part of JSON (offset 0)"},
        SyntaxCase{"FormFeedIsNoWhiteSpace", "\f[]",
                   "a value was expected, not the control character U+000C (offset 0)"},
        SyntaxCase{"NoBreakSpaceIsNoWhiteSpace", "\xC2\xA0[]", "a value was expected, not the byte 0xC2 (offset 0)"},
        SyntaxCase{"OnlyAComma", ",", "a value was expected, not ',' (offset 0)"},
        SyntaxCase{"TrailingComma", "[1,]", "a value was expected, not ']' (offset 3)"},
        SyntaxCase{"TrailingCommaInObject", R"({"a":1,})",
                   "a key (a string in double quotes) was expected, not '}' (offset 7)"},
        SyntaxCase{"MissingComma", "[1 2]", "a ',' or ']' was expected, not '2' (offset 3)"},
        SyntaxCase{"WrongCloser", "[1}", "a ',' or ']' was expected, not '}' (offset 2)"},
        SyntaxCase{"MissingColon", R"({"a" 1})", "a ':' was expected after the key, not '1' (offset 5)"},
        SyntaxCase{"UnquotedKey", "{a:1}", "a key (a string in double quotes) was expected, not 'a' (offset 1)"},
        SyntaxCase{"UnclosedArray", "[1", "the text ends inside an array (a ']' is missing) (offset 2)"},
        SyntaxCase{"UnclosedObject", R"({"a":1)", "the text ends inside an object (a '}' is missing) (offset 6)"},
        SyntaxCase{"ValueMissing", R"({"a":)", "the text ends where a value was expected (offset 5)"},
        SyntaxCase{"UnclosedString", R"(["abc)", "a string is not closed (its closing '\"' is missing) (offset 1)"},
        SyntaxCase{"CutWord", "[tru]",
                   "'tru' is not a JSON value (the words of JSON are true, false and null) (offset 1)"},
        SyntaxCase{"CapitalWord", "True",
                   "'True' is not a JSON value (the words of JSON are true, false and null) (offset 0)"},
        SyntaxCase{"NotANumber", "[NaN]",
                   "'NaN' is not a JSON value (the words of JSON are true, false and null) (offset 1)"}),
    corvanta_test::CaseName());

// A missing digit is reported where it should have stood, so [1e+] gives 4, while a leading zero
// or a number out of range is reported at the start of the number. In [0x10] the 0 is already a
// complete number, and the x is what fails. The two limits have separate messages:
// 18446744073709551616 is one more than an unsigned 64-bit integer holds, while a number with a
// fraction or exponent is measured against the range of a double.
INSTANTIATE_TEST_SUITE_P(
    Numbers, SyntaxTest,
    testing::Values(
        SyntaxCase{"LeadingZero", "[01]", "a number must not start with a 0 followed by digits (offset 1)"},
        SyntaxCase{"NegativeLeadingZero", "[-01]", "a number must not start with a 0 followed by digits (offset 1)"},
        SyntaxCase{"PlusSign", "[+1]", "a value was expected, not '+' (offset 1)"},
        SyntaxCase{"NoIntegerPart", "[.5]", "a value was expected, not '.' (offset 1)"},
        SyntaxCase{"NoFractionDigits", "[1.]", "a digit must follow the decimal point of a number (offset 3)"},
        SyntaxCase{"NoExponentDigits", "[1e+]", "a digit must follow the exponent of a number (offset 4)"},
        SyntaxCase{"LoneMinus", "[-]", "a digit must follow the '-' of a number (offset 2)"},
        SyntaxCase{"Hexadecimal", "[0x10]", "a ',' or ']' was expected, not 'x' (offset 2)"},
        SyntaxCase{"TooLargeForADouble", "[2e308]",
                   "the number '2e308' is too large for a double-precision number (offset 1)"},
        SyntaxCase{
            "TooLargeForADoubleWithoutExponent", "[1" + std::string(309, '0') + ".5]",
            "the number '1" + std::string(31, '0') + "...' is too large for a double-precision number (offset 1)"},
        SyntaxCase{"BeyondUnsigned64Bits", "[18446744073709551616]",
                   "the number '18446744073709551616' is beyond what this reader holds (64-bit integers) (offset 1)"}),
    corvanta_test::CaseName());

INSTANTIATE_TEST_SUITE_P(
    Strings, SyntaxTest,
    testing::Values(SyntaxCase{"UnknownEscape", R"(["\x"])",
                               "a '\\' in a string must be followed by one of \" \\ / b f n r t u, not 'x' (offset 2)"},
                    SyntaxCase{"ShortUnicodeEscape", R"(["\u12"])",
                               "the escape \\u must be followed by four hexadecimal digits (offset 2)"},
                    SyntaxCase{"LoneHighSurrogate", R"(["\ud800"])",
                               "the escape \\ud800 is a lone high surrogate (it must be followed by a low surrogate "
                               "\\udc00-\\udfff) (offset 2)"},
                    SyntaxCase{"HighSurrogateThenLetter", R"(["\uD800\u0041"])",
                               "the escape \\uD800 is a lone high surrogate (it must be followed by a low surrogate "
                               "\\udc00-\\udfff) (offset 2)"},
                    SyntaxCase{"TwoHighSurrogates", R"(["x\ud800\ud800"])",
                               "the escape \\ud800 is a lone high surrogate (it must be followed by a low surrogate "
                               "\\udc00-\\udfff) (offset 3)"},
                    SyntaxCase{
                        "LoneLowSurrogate", R"(["\udc00"])",
                        "the escape \\udc00 is a lone low surrogate (it must follow a high surrogate \\ud800-\\udbff) "
                        "(offset 2)"},
                    SyntaxCase{"RawControlCharacter", "[\"a\x01z\"]",
                               "the control character U+0001 must be written as an escape in a string (offset 3)"},
                    SyntaxCase{"RawTab", "[\"a\tz\"]",
                               "the control character U+0009 must be written as an escape in a string (offset 3)"},
                    SyntaxCase{"RawLineBreak", "[\"a\nz\"]",
                               "the control character U+000A must be written as an escape in a string (offset 3)"}),
    corvanta_test::CaseName());

// The offset and the byte shown are those of the first byte of the bad sequence, even where a
// later byte makes it wrong: E0 80 AF is reported at E0. ED A0 80 would encode the surrogate
// U+D800, and F4 90 80 80 would encode U+110000, one past the last code point. In the last case
// the bytes are valid UTF-8, but they stand outside a string, so the message is about a value that
// was expected.
INSTANTIATE_TEST_SUITE_P(
    InvalidUtf8, SyntaxTest,
    testing::Values(
        SyntaxCase{"CutSequence", "[\"\xC3\"]", "the text is not valid UTF-8 (at the byte 0xC3) (offset 2)"},
        SyntaxCase{"LoneContinuationByte", "[\"a\x80\"]", "the text is not valid UTF-8 (at the byte 0x80) (offset 3)"},
        SyntaxCase{"OverlongTwoBytes", "[\"\xC0\xAF\"]", "the text is not valid UTF-8 (at the byte 0xC0) (offset 2)"},
        SyntaxCase{"OverlongThreeBytes", "[\"\xE0\x80\xAF\"]",
                   "the text is not valid UTF-8 (at the byte 0xE0) (offset 2)"},
        SyntaxCase{"EncodedSurrogate", "[\"\xED\xA0\x80\"]",
                   "the text is not valid UTF-8 (at the byte 0xED) (offset 2)"},
        SyntaxCase{"AboveTheLastCodePoint", "[\"\xF4\x90\x80\x80\"]",
                   "the text is not valid UTF-8 (at the byte 0xF4) (offset 2)"},
        SyntaxCase{"InAKey", "[{\"\xFF\":1}]", "the text is not valid UTF-8 (at the byte 0xFF) (offset 3)"},
        SyntaxCase{"OutsideAString", "[\xC3\xA9]", "a value was expected, not the byte 0xC3 (offset 1)"}),
    corvanta_test::CaseName());

struct TextCase {
  char const* name;
  // Goes into the JSON text as it is, so a backslash here is one for the reader to decode and not
  // for the compiler.
  std::string_view written;  // between the quotes of a JSON string
  std::string_view decoded;  // UTF-8
};

class TextTest : public testing::TestWithParam<TextCase> {};

// The name field carries the text through the decoder. The comparison covers the length too, so a
// NUL inside the text does not end it early.
TEST_P(TextTest, Decodes) {
  auto const& c = GetParam();
  auto const record = JsonReader::DecodeRecord<SampleRecord>("{\"name\":\"" + std::string(c.written) + "\"}");
  ASSERT_NE(record, nullptr);
  ASSERT_TRUE(record->name.has_value());
  EXPECT_EQ(*record->name, c.decoded);
}

INSTANTIATE_TEST_SUITE_P(Utf8, TextTest,
                         testing::Values(TextCase{"Latin", "Café Übersicht",
                                                  "Caf\xC3\xA9 \xC3\x9C"
                                                  "bersicht"},
                                         TextCase{"Japanese", "日記帳", "\xE6\x97\xA5\xE8\xA8\x98\xE5\xB8\xB3"},
                                         TextCase{"FourBytes", "\xF0\x9F\x8E\x89", "\xF0\x9F\x8E\x89"},
                                         TextCase{"LastCodePoint", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
                                         TextCase{"Delete", "a\x7Fz", "a\x7Fz"},
                                         TextCase{"EscapedLatin", R"(Caf\u00e9)", "Caf\xC3\xA9"},
                                         TextCase{"EscapedUpperHex", R"(\u00C9)", "\xC3\x89"},
                                         TextCase{"EscapedThreeBytes", R"(\u65e5)", "\xE6\x97\xA5"},
                                         TextCase{"SurrogatePair", R"(\ud83d\ude00)", "\xF0\x9F\x98\x80"},
                                         TextCase{"UpperCaseSurrogatePair", R"(\uD83D\uDE00)", "\xF0\x9F\x98\x80"},
                                         TextCase{"EscapedNul", R"(a\u0000z)", "a\0z"sv},
                                         TextCase{"ShortEscapes", R"(\"\\\/\b\f\n\r\t)", "\"\\/\b\f\n\r\t"}),
                         corvanta_test::CaseName());

// Taken from the reader, so the texts and most offsets below follow a change of the limit. The
// expected messages spell out 64, however, and so does the offset in the one-million-array case;
// those need changing by hand.
constexpr std::size_t kLimit = winrt::impl::kJsonMaxDepth;

// Gives that many arrays inside each other, the innermost one empty: 2 gives [[]].
std::string Arrays(std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

TEST(JsonNesting, AtTheLimitDecodes) {
  // The record's object is one level, so its unknown key may hold kLimit - 1 arrays.
  auto const record = JsonReader::DecodeRecord<SampleRecord>("{\"x\":" + Arrays(kLimit - 1) + ",\"id\":1}");
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->id, 1);

  // Here the list and the record take one level each, which leaves kLimit - 2 for the arrays.
  auto const list = JsonReader::DecodeList<SampleRecord>("[{\"x\":" + Arrays(kLimit - 2) + ",\"id\":2}]");
  ASSERT_TRUE(list.has_value());
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ(list->front()->id, 2);
}

// The offset is that of the first bracket that goes too deep. In the record, 5 bytes come before
// the arrays and the object uses one level, so the 64th bracket is level 65 and stands at 5 + 63 =
// 68. In the list, 6 bytes and two levels come first, so it is the 63rd bracket, at 6 + 62 = 68.
TEST(JsonNesting, OnePastTheLimitFails) {
  std::string const record = "{\"x\":" + Arrays(kLimit) + "}";
  EXPECT_EQ(FailureOf([&] { JsonReader::DecodeRecord<SampleRecord>(record); }),
            "the JSON text is not valid: arrays and objects are nested more than 64 levels deep (offset " +
                Decimal(5 + kLimit - 1) + ")");

  std::string const list = "[{\"x\":" + Arrays(kLimit - 1) + "}]";
  EXPECT_EQ(FailureOf([&] { JsonReader::DecodeList<SampleRecord>(list); }),
            "the JSON text is not valid: arrays and objects are nested more than 64 levels deep (offset " +
                Decimal(6 + kLimit - 2) + ")");
}

// Far deeper than any stack would take by recursion.
TEST(JsonNesting, FarPastTheLimitFailsWithoutExhaustingTheStack) {
  // Brackets start at offset 0, so the 65th, the first past the limit, is at offset 64.
  std::string const arrays = Arrays(1'000'000);
  EXPECT_EQ(FailureOf([&] { JsonReader::DecodeList<SampleRecord>(arrays); }),
            "the JSON text is not valid: arrays and objects are nested more than 64 levels deep (offset 64)");

  // Each opening is 5 bytes long, so the 65th object starts at 5 * 64 = 320.
  std::string objects;
  for (int i = 0; i < 200'000; ++i) objects += "{\"a\":";
  // The text is closed properly, which leaves its depth as the one reason to fail.
  objects += "1" + std::string(200'000, '}');
  EXPECT_EQ(FailureOf([&] { JsonReader::DecodeRecord<SampleRecord>(objects); }),
            "the JSON text is not valid: arrays and objects are nested more than 64 levels deep (offset " +
                Decimal(5 * kLimit) + ")");
}

}  // namespace
