// The UTF-8 decoder and the Content-Type charset parameter, case by case; the whole path
// from a server's bytes to text is in HttpClientTests.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/web/HttpBodyText.h"

namespace {

using winrt::impl::DeclaredCharset;
using winrt::impl::DecodeUtf8;

// U+FFFD, the replacement character, written as its three UTF-8 bytes.
constexpr char const* kFffd = "\xEF\xBF\xBD";

// Gives count replacement characters in a row: Fffd(2) is six bytes long, and Fffd(0) is empty.
std::string Fffd(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += kFffd;
  return text;
}

struct Utf8Case {
  char const* name;
  // A std::string and not a char pointer, because the NulIsText case has a zero byte in the middle
  // and needs its length.
  std::string bytes;
  std::string text;
};

class Utf8Decoding : public ::testing::TestWithParam<Utf8Case> {};

// One replacement covers the longest start of a character that could still have become valid; a
// byte that fits nowhere gets its own. E2 82 followed by z is a good start cut short, so it gives
// one. E0 80 AF gives three: after E0 the next byte must be A0 to BF, so E0 stands alone, and 80
// and AF are then stray.
TEST_P(Utf8Decoding, ReplacesEachIllFormedPartWithOneReplacementCharacter) {
  EXPECT_EQ(DecodeUtf8(GetParam().bytes), GetParam().text);
}

// The ill-formed cases sit just beyond the valid ranges. F4 8F BF BF is U+10FFFF and passes, while
// F4 90 would be higher, so its four bytes are replaced one by one. ED A0 would begin a surrogate,
// which UTF-8 excludes. In ValidAfterTruncated the second E2 ends the broken start without being
// swallowed, so the euro sign after it survives.
INSTANTIATE_TEST_SUITE_P(Cases, Utf8Decoding,
                         ::testing::Values(Utf8Case{"Ascii", "plain text", "plain text"},
                                           Utf8Case{"TwoThreeAndFourBytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
                                                    "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
                                           Utf8Case{"HighestCodePoint", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
                                           Utf8Case{"NulIsText", std::string("a\0b", 3), std::string("a\0b", 3)},
                                           Utf8Case{"StrayContinuationByte", "a\x80z", "a" + Fffd(1) + "z"},
                                           Utf8Case{"InvalidLeadBytes", "\xC0\xC1\xF5\xFF", Fffd(4)},
                                           Utf8Case{"OverlongTwoBytes", "\xC0\xAF", Fffd(2)},
                                           Utf8Case{"OverlongThreeBytes", "\xE0\x80\xAF", Fffd(3)},
                                           Utf8Case{"OverlongFourBytes", "\xF0\x8F\xBF\xBF", Fffd(4)},
                                           Utf8Case{"Surrogate", "\xED\xA0\x80", Fffd(3)},
                                           Utf8Case{"AboveHighestCodePoint", "\xF4\x90\x80\x80", Fffd(4)},
                                           Utf8Case{"TruncatedBeforeAnotherCharacter", "\xE2\x82z", Fffd(1) + "z"},
                                           Utf8Case{"TruncatedAtTheEnd", "z\xF0\x9F\x98", "z" + Fffd(1)},
                                           Utf8Case{"ValidAfterTruncated", "\xE2\x82\xE2\x82\xAC",
                                                    Fffd(1) + "\xE2\x82\xAC"}),
                         [](auto const& test) { return std::string(test.param.name); });

struct CharsetCase {
  char const* name;
  char const* contentType;
  // nullopt means that the header has no charset parameter at all.
  std::optional<std::string> charset;
};

class CharsetParameter : public ::testing::TestWithParam<CharsetCase> {};

// The parameter's name matches in any case, but its value comes back as written: ISO-8859-1 keeps
// its capitals.
TEST_P(CharsetParameter, IsFoundAndUnquoted) { EXPECT_EQ(DeclaredCharset(GetParam().contentType), GetParam().charset); }

// Semicolons inside quotes do not separate parameters, otherwise the title case would yield wrong
// instead of right. The first part of the header is the media type, so a lone charset=utf-8 there
// is not a parameter. Of the doubled quotes around x just the outer pair is removed, which leaves
// x with one pair.
INSTANTIATE_TEST_SUITE_P(
    Cases, CharsetParameter,
    ::testing::Values(CharsetCase{"Plain", "text/plain; charset=utf-8", "utf-8"},
                      CharsetCase{"NameInAnyCase", "text/plain;CHARSET=ISO-8859-1", "ISO-8859-1"},
                      CharsetCase{"Quoted", "text/plain; charset=\"utf-16le\"", "utf-16le"},
                      CharsetCase{"OnlyOnePairOfQuotesGoes", "text/plain; charset=\"\"x\"\"", "\"x\""},
                      CharsetCase{"SpacesAroundIt", "text/plain ;  charset = latin1  ; q=1", "latin1"},
                      CharsetCase{"AfterAnotherParameter", "text/plain; format=flowed; charset=utf-8", "utf-8"},
                      CharsetCase{"AfterAQuotedSemicolon", "text/plain; title=\"a; charset=wrong\"; charset=right",
                                  "right"},
                      CharsetCase{"NotAParameterNamedLikeIt", "text/plain; xcharset=utf-8", std::nullopt},
                      CharsetCase{"InTheMediaTypeOnly", "charset=utf-8", std::nullopt},
                      CharsetCase{"None", "application/json", std::nullopt}, CharsetCase{"NoHeader", "", std::nullopt}),
    [](auto const& test) { return std::string(test.param.name); });

}  // namespace
