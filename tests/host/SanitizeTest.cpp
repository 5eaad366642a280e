/*
 * Checks the text functions that the terminal drawing relies on: replacing control and malformed
 * bytes, splitting dialog text into lines, measuring columns and cutting to a width. Each function
 * has a table of named cases, run by one parameterised test that compares the result with the
 * expected value. The sanitiser is also run on random bytes, where no exact result is known, so
 * only its guarantees are checked there. A byte scan written independently of the sanitiser serves
 * both of its tests.
 */
#include "platform/host/Sanitize.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace winrt::impl {
namespace {

using namespace std::string_view_literals;

// Bytes a terminal could act on: C0 controls, DEL, and C1 controls in their UTF-8 form.
bool HasTerminalControl(std::string_view text) {
  // A bare byte from 0x80 to 0x9F is not counted, because valid characters contain such bytes:
  // U+65E5 is E6 97 A5. Only after the lead byte C2 does that range mean a C1 control, while C2 A0
  // and above are printable characters.
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto const b = static_cast<unsigned char>(text[i]);
    if (b < 0x20 || b == 0x7F) return true;
    if (b == 0xC2 && i + 1 < text.size()) {
      auto const next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

// The texts are views and not C strings so that a case can hold a NUL, as "a\0b"sv does. The name
// becomes part of the test's name, so it must be unique in its table and made of letters and
// digits.
struct SanitizeCase {
  char const* name;
  std::string_view input;
  std::string_view expected;
};

class SanitizeTest : public ::testing::TestWithParam<SanitizeCase> {};

TEST_P(SanitizeTest, DrawsEveryCharacterHarmlessly) {
  auto const& c = GetParam();
  auto const out = SanitizeForTerminal(c.input);
  EXPECT_EQ(out, c.expected);
  EXPECT_FALSE(HasTerminalControl(out));
  // Text may pass through the sanitiser more than once on its way to the screen, so its
  // replacements must themselves count as harmless.
  EXPECT_EQ(SanitizeForTerminal(out), out) << "sanitising twice must change nothing";
}

// A C0 control becomes the symbol at U+2400 plus its code, so ESC (1B) gives U+241B, and DEL gives
// U+2421. A C1 control becomes one U+FFFD. In malformed text the count matters: E2 82 is a valid
// beginning cut short and gives one U+FFFD, while in E0 80 AF the byte 80 cannot follow E0, so the
// three bytes give three. F4 8F BF BF is U+10FFFF, the last code point, and stays as it is.
INSTANTIATE_TEST_SUITE_P(
    Table, SanitizeTest,
    ::testing::Values(SanitizeCase{"Plain", "Corvanta Notes 2.0", "Corvanta Notes 2.0"},
                      SanitizeCase{"ValidMultibyte", "caf\u00e9 \u20ac \u65e5\u672c \U0001F600",
                                   "caf\u00e9 \u20ac \u65e5\u672c \U0001F600"},
                      SanitizeCase{"ClearScreenSequence", "\x1b[2Jgone", "\u241b[2Jgone"},
                      SanitizeCase{"ColourSequence", "\x1b[31mred\x1b[0m", "\u241b[31mred\u241b[0m"},
                      SanitizeCase{"OperatingSystemCommand", "\x1b]0;title\x07", "\u241b]0;title\u2407"},
                      SanitizeCase{"SingleByteCsi", "a\xc2\x9bJb", "a\ufffdJb"},
                      SanitizeCase{"OtherC1Control", "\xc2\x85\xc2\x80\xc2\x9f", "\ufffd\ufffd\ufffd"},
                      SanitizeCase{"Bell", "ding\x07", "ding\u2407"}, SanitizeCase{"Nul", "a\0b"sv, "a\u2400b"},
                      SanitizeCase{"LoneCarriageReturn", "over\rwrite", "over\u240dwrite"},
                      SanitizeCase{"LineFeed", "two\nlines", "two\u240alines"},
                      SanitizeCase{"Backspace", "ab\b\bxy", "ab\u2408\u2408xy"},
                      SanitizeCase{"Delete", "x\x7fy", "x\u2421y"},
                      SanitizeCase{"StrayContinuationByte", "a\x80z", "a\ufffdz"},
                      SanitizeCase{"InvalidLeadBytes", "\xfe\xff\xf5", "\ufffd\ufffd\ufffd"},
                      SanitizeCase{"TruncatedAtEnd", "ok\xe2\x82", "ok\ufffd"},
                      SanitizeCase{"TruncatedBeforeAscii", "\xe2\x82z", "\ufffdz"},
                      SanitizeCase{"TruncatedBeforeEscape", "\xe2\x1b[2J", "\ufffd\u241b[2J"},
                      SanitizeCase{"OverlongSlash", "\xc0\xaf", "\ufffd\ufffd"},
                      SanitizeCase{"OverlongThreeByte", "\xe0\x80\xaf", "\ufffd\ufffd\ufffd"},
                      SanitizeCase{"OverlongEscape", "\xc0\x9b", "\ufffd\ufffd"},
                      SanitizeCase{"OverlongFourByte", "\xf0\x8f\xbf\xbf", "\ufffd\ufffd\ufffd\ufffd"},
                      SanitizeCase{"Surrogate", "\xed\xa0\x80", "\ufffd\ufffd\ufffd"},
                      SanitizeCase{"AboveLastCodePoint", "\xf4\x90\x80\x80", "\ufffd\ufffd\ufffd\ufffd"},
                      SanitizeCase{"LastCodePoint", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},
                      SanitizeCase{"Empty", "", ""}),
    [](auto const& tested) { return std::string(tested.param.name); });

// The seed is fixed, so a failure comes back on the next run with the same standard library. Short
// inputs, the empty one included, often end in the middle of a character. The failure message
// prints the input with its bytes escaped.
TEST(SanitizeProperty, RandomBytesNeverLeaveAControlOrInvalidText) {
  std::mt19937 random(20240611);
  // The distribution draws int because the standard does not allow char types there; the value is
  // narrowed when it is stored.
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<std::size_t> length(0, 24);
  for (int round = 0; round < 20000; ++round) {
    std::string input(length(random), '\0');
    for (auto& c : input) c = static_cast<char>(byte(random));
    auto const out = SanitizeForTerminal(input);
    ASSERT_FALSE(HasTerminalControl(out)) << "from " << testing::PrintToString(input);
    ASSERT_EQ(SanitizeForTerminal(out), out) << "from " << testing::PrintToString(input);
  }
}

// `expected` owns its strings, so it can be compared directly with the lines that SplitDialogLines
// returns.
struct SplitCase {
  char const* name;
  std::string_view input;
  std::vector<std::string> expected;
};

class SplitDialogLinesTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitDialogLinesTest, BreaksOnlyAtLineEnds) {
  EXPECT_EQ(SplitDialogLines(GetParam().input), GetParam().expected);
}

// A line feed ends a line and takes one carriage return before it along. Any other carriage return
// stays as U+240D: in "a\r\r\nb" the first is shown and the second belongs to the break. A text
// has one line more than it has line feeds, so a trailing break leaves an empty last line and an
// empty text is one empty line.
INSTANTIATE_TEST_SUITE_P(
    Table, SplitDialogLinesTest,
    ::testing::Values(SplitCase{"OneLine", "Installed.", {"Installed."}},
                      SplitCase{"LineFeed", "first\nsecond", {"first", "second"}},
                      SplitCase{"CarriageReturnLineFeed", "first\r\nsecond", {"first", "second"}},
                      SplitCase{"LoneCarriageReturn", "first\rsecond", {"first\u240dsecond"}},
                      SplitCase{"CarriageReturnBeforeBreak", "a\r\r\nb", {"a\u240d", "b"}},
                      SplitCase{"EmptyLine", "a\n\nb", {"a", "", "b"}}, SplitCase{"TrailingBreak", "a\n", {"a", ""}},
                      SplitCase{"ControlsInLines", "\x1b[31mred\n\xc2\x9bK", {"\u241b[31mred", "\ufffdK"}},
                      SplitCase{"Empty", "", {""}}),
    [](auto const& tested) { return std::string(tested.param.name); });

// `columns` counts terminal cells, which can differ from both the bytes and the code points of the
// text.
struct WidthCase {
  char const* name;
  std::string_view text;
  std::size_t columns;
};

class DisplayWidthTest : public ::testing::TestWithParam<WidthCase> {};

TEST_P(DisplayWidthTest, CountsTerminalColumns) { EXPECT_EQ(DisplayWidth(GetParam().text), GetParam().columns); }

// Wide characters count two columns, while combining marks, zero-width characters and a Hangul
// medial vowel count none: U+1100 U+1161 is 2 + 0. A soft hyphen does count one. Controls and
// malformed bytes are measured as the symbols that replace them, so ESC [ 2 J is four columns and
// FF FE is two.
INSTANTIATE_TEST_SUITE_P(
    Table, DisplayWidthTest,
    ::testing::Values(WidthCase{"Ascii", "abc", 3}, WidthCase{"Precomposed", "\u00e9t\u00e9", 3},
                      WidthCase{"CombiningAcute", "e\u0301te\u0301", 3},
                      WidthCase{"CombiningEnclosingCircle", "1\u20dd", 1}, WidthCase{"Ideographs", "\u65e5\u672c", 4},
                      WidthCase{"Hangul", "\ud55c\uae00", 4}, WidthCase{"FullwidthLatin", "\uff21\uff22", 4},
                      WidthCase{"HalfwidthKatakana", "\uff71", 1}, WidthCase{"Emoji", "\U0001F600", 2},
                      WidthCase{"IdeographPlaneTwo", "\U00020000", 2}, WidthCase{"ZeroWidthSpace", "a\u200bb", 2},
                      WidthCase{"ZeroWidthJoiner", "a\u200db", 2}, WidthCase{"SoftHyphen", "a\u00adb", 3},
                      WidthCase{"HangulMedialVowel", "\u1100\u1161", 2},
                      WidthCase{"ControlAsPlaceholder", "\x1b[2J", 4}, WidthCase{"InvalidAsReplacement", "\xff\xfe", 2},
                      WidthCase{"Empty", "", 0}),
    [](auto const& tested) { return std::string(tested.param.name); });

// `columns` is the room given, not the width expected: a wide character that does not fit can
// leave a column unused.
struct TruncateCase {
  char const* name;
  std::string_view text;
  std::size_t columns;
  std::string_view expected;
};

class TruncateTest : public ::testing::TestWithParam<TruncateCase> {};

// The width is checked apart from the text, so a table entry whose expected text is itself too
// wide fails as well.
TEST_P(TruncateTest, FitsTheColumnsWithAnEllipsis) {
  auto const& c = GetParam();
  auto const out = TruncateToWidth(c.text, c.columns);
  EXPECT_EQ(out, c.expected);
  EXPECT_LE(DisplayWidth(out), c.columns);
}

// The ellipsis takes one of the columns. Three ideographs in 4 columns keep only the first, since
// 2 + 2 + 1 would be 5, and the result is 3 wide. A combining mark stays with its letter. Escape
// codes are replaced before measuring, so ESC [ 2 J is 4 columns and is cut in 3. With no columns
// even the ellipsis has no room, and the result is empty.
INSTANTIATE_TEST_SUITE_P(
    Table, TruncateTest,
    ::testing::Values(TruncateCase{"Fits", "hello", 5, "hello"}, TruncateCase{"CutsOne", "hello!", 5, "hell\u2026"},
                      TruncateCase{"WideNotSplit", "\u65e5\u672c\u8a9e", 4, "\u65e5\u2026"},
                      TruncateCase{"WideFitsExactly", "\u65e5\u672c\u8a9e", 6, "\u65e5\u672c\u8a9e"},
                      TruncateCase{"KeepsCombiningMark", "e\u0301e\u0301e\u0301", 2, "e\u0301\u2026"},
                      TruncateCase{"OneColumn", "abc", 1, "\u2026"}, TruncateCase{"NoColumns", "abc", 0, ""},
                      TruncateCase{"SanitisesFirst", "\x1b[2J", 3, "\u241b[\u2026"},
                      TruncateCase{"EmptyText", "", 4, ""}),
    [](auto const& tested) { return std::string(tested.param.name); });

}  // namespace
}  // namespace winrt::impl
