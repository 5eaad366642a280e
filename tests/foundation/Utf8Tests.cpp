#include "platform/foundation/Utf8.h"

#include <gtest/gtest.h>

#include <array>
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

namespace winrt::impl {
namespace {

using namespace std::string_view_literals;

constexpr char32_t kUntouched = 0xDEADBEEF;

std::string Named(char32_t value) {
  std::array<char, 8> digits{};
  auto const end =
      std::to_chars(digits.data(), digits.data() + digits.size(), static_cast<std::uint32_t>(value), 16).ptr;
  return "U+" + std::string(digits.data(), end);
}

struct Utf8Case {
  char const* name;
  std::string_view text;
  std::size_t length;     // of the well-formed sequence at the start, 0 for none
  char32_t codePoint;     // what it encodes (kUntouched where there is none)
  std::size_t illFormed;  // of the maximal ill-formed part at the start
};

constexpr Utf8Case kCases[] = {
    {"Empty", ""sv, 0, kUntouched, 0},
    // Well formed, at the edges of each length and around the surrogates.
    {"Nul", "\0"sv, 1, 0x0, 0},
    {"Ascii", "A"sv, 1, 0x41, 0},
    {"LastOneByte", "\x7F"sv, 1, 0x7F, 0},
    {"FirstTwoByte", "\xC2\x80"sv, 2, 0x80, 0},
    {"LastTwoByte", "\xDF\xBF"sv, 2, 0x7FF, 0},
    {"FirstThreeByte", "\xE0\xA0\x80"sv, 3, 0x800, 0},
    {"BelowSurrogates", "\xED\x9F\xBF"sv, 3, 0xD7FF, 0},
    {"AboveSurrogates", "\xEE\x80\x80"sv, 3, 0xE000, 0},
    {"LastThreeByte", "\xEF\xBF\xBF"sv, 3, 0xFFFF, 0},
    {"FirstFourByte", "\xF0\x90\x80\x80"sv, 4, 0x10000, 0},
    {"Emoji", "\xF0\x9F\x98\x80"sv, 4, 0x1F600, 0},
    {"LastScalarValue", "\xF4\x8F\xBF\xBF"sv, 4, 0x10FFFF, 0},
    {"OnlyTheFirstCharacter", "\xC3\xA9\xE2\x82\xAC"sv, 2, 0xE9, 0},
    {"FollowedByAscii", "\xE2\x82\xACz"sv, 3, 0x20AC, 0},
    // Overlong forms: each breaks at the byte that makes it too long.
    {"OverlongNul", "\xC0\x80"sv, 0, kUntouched, 1},
    {"OverlongTwoByte", "\xC1\xBF"sv, 0, kUntouched, 1},
    {"OverlongThreeByte", "\xE0\x80\x80"sv, 0, kUntouched, 1},
    {"OverlongBelowU0800", "\xE0\x9F\xBF"sv, 0, kUntouched, 1},
    {"OverlongFourByte", "\xF0\x80\x80\x80"sv, 0, kUntouched, 1},
    {"OverlongBelowU10000", "\xF0\x8F\xBF\xBF"sv, 0, kUntouched, 1},
    // Surrogates and values beyond U+10FFFF.
    {"FirstSurrogate", "\xED\xA0\x80"sv, 0, kUntouched, 1},
    {"LastSurrogate", "\xED\xBF\xBF"sv, 0, kUntouched, 1},
    {"AboveU10FFFF", "\xF4\x90\x80\x80"sv, 0, kUntouched, 1},
    {"LeadF5", "\xF5\x80\x80\x80"sv, 0, kUntouched, 1},
    {"LeadF8", "\xF8\x88\x80\x80\x80"sv, 0, kUntouched, 1},
    {"LeadFF", "\xFF"sv, 0, kUntouched, 1},
    // Truncated: the bytes that could still have completed it form one part.
    {"TwoByteCutAtEnd", "\xC3"sv, 0, kUntouched, 1},
    {"ThreeByteCutAtEnd", "\xE2\x82"sv, 0, kUntouched, 2},
    {"FourByteCutAtEnd", "\xF0\x9F\x98"sv, 0, kUntouched, 3},
    {"CutByAscii", "\xF0\x9F\x98z"sv, 0, kUntouched, 3},
    {"CutByALead", "\xC3\xC3\xA9"sv, 0, kUntouched, 1},
    {"BrokenAtSecondByte", "\xE2\x28\xA1"sv, 0, kUntouched, 1},
    {"BrokenAtThirdByte", "\xE2\x82\x28"sv, 0, kUntouched, 2},
    // Continuation bytes without a lead.
    {"StrayFirstContinuation", "\x80"sv, 0, kUntouched, 1},
    {"StrayLastContinuation", "\xBF\xBF"sv, 0, kUntouched, 1},
};

class Utf8Test : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Test, ReadsTheStartOfTheText) {
  auto const& c = GetParam();
  char32_t codePoint = kUntouched;
  EXPECT_EQ(DecodeUtf8Sequence(c.text, codePoint), c.length);
  EXPECT_EQ(codePoint, c.codePoint);
  EXPECT_EQ(Utf8IllFormedLength(c.text), c.illFormed);
  if (c.length != 0) {
    std::string encoded;
    AppendUtf8(encoded, c.codePoint);
    EXPECT_EQ(encoded, c.text.substr(0, c.length)) << "the shortest form is the one that reads back";
  }
}

INSTANTIATE_TEST_SUITE_P(Table, Utf8Test, ::testing::ValuesIn(kCases),
                         [](auto const& tested) { return std::string(tested.param.name); });

// Every scalar value, written and read back: the encoder and the decoder agree on each, and
// the form has the length its range calls for.
TEST(Utf8RoundTripTest, EveryScalarValueReadsBackFromItsForm) {
  for (char32_t value = 0; value <= 0x10FFFF; ++value) {
    if (value >= 0xD800 && value <= 0xDFFF) continue;
    std::string form;
    AppendUtf8(form, value);
    std::size_t const expected = value < 0x80 ? 1 : value < 0x800 ? 2 : value < 0x10000 ? 3 : 4;
    ASSERT_EQ(form.size(), expected) << Named(value);
    form += '\x80';  // a byte that must not be taken into the character
    char32_t read = kUntouched;
    ASSERT_EQ(DecodeUtf8Sequence(form, read), expected) << Named(value);
    ASSERT_EQ(read, value) << Named(value);
    ASSERT_EQ(Utf8IllFormedLength(form), 0u) << Named(value);
  }
}

TEST(Utf8AppendTest, AppendsAfterWhatIsThere) {
  std::string out = "a";
  AppendUtf8(out, 0xFFFD);
  AppendUtf8(out, U'b');
  EXPECT_EQ(out,
            "a\xEF\xBF\xBD"
            "b");
}

}  // namespace
}  // namespace winrt::impl
