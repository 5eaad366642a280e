/*
 * Walks JSON text with a cursor, either to find the first place where it breaks the syntax or to
 * cut out one member's value as written. Both functions at the end drive a Scanner, whose parsing
 * methods move past what they accept and return true, or record an offset and message through Fail
 * and return false. Value handles nesting and passes strings, numbers and words to their own
 * methods; a false result travels straight back to the caller, which stops there. The cursor is
 * not restored after a failure, so a scanner that has failed cannot go on.
 */
#include "JsonSyntax.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <limits>
#include <system_error>
#include <vector>

#include "../foundation/Utf8.h"

namespace winrt::impl {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// Longest piece of the text quoted in a message.
constexpr std::size_t kMaxQuoted = 32;

bool IsWhitespace(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// Plain range tests, unlike std::isdigit, are also defined for negative char values, which bytes
// from 0x80 up become where char is signed.
bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }
// Wider than the letters of JSON's own words, so that Word takes in a wrong word such as None_1
// whole and can quote it in full.
bool IsWordCharacter(char c) noexcept {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsDigit(c) || c == '_';
}
int HexValue(char c) noexcept {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string Decimal(std::size_t value) {
  // The largest 64-bit value has 20 digits, so the conversion always fits and its error code needs
  // no check.
  std::array<char, 24> digits{};
  auto const result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
  return std::string(digits.data(), result.ptr);
}

// "C3" for 0xC3, "00E9" for 0xE9 with width 4.
std::string Hex(std::uint32_t value, std::size_t width) {
  std::array<char, 16> digits{};
  auto const result = std::to_chars(digits.data(), digits.data() + digits.size(), value, 16);
  std::string hex(digits.data(), result.ptr);
  // std::to_chars writes hexadecimal letters in lower case; the messages show them in upper case.
  std::transform(hex.begin(), hex.end(), hex.begin(),
                 [](char c) { return c >= 'a' && c <= 'f' ? static_cast<char>(c - 'a' + 'A') : c; });
  if (hex.size() < width) hex.insert(0, width - hex.size(), '0');
  return hex;
}

// The cut counts bytes. Callers pass only ASCII pieces (numbers, words, one printable character),
// so it cannot split a multi-byte character.
std::string Quoted(std::string_view piece) {
  if (piece.size() <= kMaxQuoted) return "'" + std::string(piece) + "'";
  return "'" + std::string(piece.substr(0, kMaxQuoted)) + "...'";
}

// An exponent as a number, saturated far beyond any double's range.
std::int64_t SaturatedExponent(std::string_view digits, bool negative) {
  constexpr std::int64_t kLimit = 1'000'000'000;
  std::int64_t value = 0;
  for (char c : digits) {
    // Clamping at each digit keeps the product small: at most 1'000'000'000 * 10 + 9, which fits
    // in 64 bits however many digits follow. "99999999999" gives 1'000'000'000.
    value = std::min<std::int64_t>(value * 10 + (c - '0'), kLimit);
  }
  return negative ? -value : value;
}

// Holds a view, not a copy, so the text must outlive the scanner. m_pos never moves backwards.
class Scanner {
 public:
  Scanner(std::string_view text, std::size_t maxDepth) noexcept : m_text(text), m_maxDepth(maxDepth) {}

  std::size_t Position() const noexcept { return m_pos; }
  bool AtEnd() const noexcept { return m_pos >= m_text.size(); }
  // Moves the error out, so it is good for one call, made after a parsing method has returned
  // false.
  JsonSyntaxError TakeError() { return std::move(m_error); }

  void SkipWhitespace() noexcept {
    while (!AtEnd() && IsWhitespace(m_text[m_pos])) ++m_pos;
  }

  // Leaves the position alone when the character differs, so callers can try one alternative after
  // another.
  bool Consume(char c) noexcept {
    if (AtEnd() || m_text[m_pos] != c) return false;
    ++m_pos;
    return true;
  }

  // One value, arrays and objects included, without recursion.
  bool Value() {
    // For [1,{"a":2}] the stack goes from '[' to '[{', back to '[', then to empty, which ends the
    // value.
    std::vector<char> open;  // '[' or '{' for each array or object the value is inside
    for (;;) {
      SkipWhitespace();
      if (AtEnd()) return Fail(m_pos, "the text ends where a value was expected");
      char const c = m_text[m_pos];
      if (c == '[' || c == '{') {
        // Tested before the push: with a limit of 64, the 64th level is accepted and the 65th
        // fails at its own bracket.
        if (open.size() >= m_maxDepth) {
          return Fail(m_pos, "arrays and objects are nested more than " + Decimal(m_maxDepth) + " levels deep");
        }
        open.push_back(c);
        ++m_pos;
        SkipWhitespace();
        // An empty array or object is accepted only here, right after its opening bracket. After a
        // comma the loop demands a value or key, so "[1,]" fails at the ']'.
        if (!Consume(c == '[' ? ']' : '}')) {
          if (c == '{' && !Key()) return false;
          continue;  // the first element's or member's value
        }
        open.pop_back();
      } else if (!Scalar()) {
        return false;
      }
      // A value is complete: close what ends after it, or go on after a comma.
      for (;;) {
        // Returns before skipping white space, so the position is just past the value's last byte;
        // JsonMemberValueText relies on this for the end of its slice.
        if (open.empty()) return true;
        SkipWhitespace();
        bool const inArray = open.back() == '[';
        if (AtEnd()) {
          return Fail(m_pos, inArray ? "the text ends inside an array (a ']' is missing)"
                                     : "the text ends inside an object (a '}' is missing)");
        }
        if (Consume(inArray ? ']' : '}')) {
          open.pop_back();
          continue;
        }
        if (Consume(',')) {
          // The key is read here because the outer loop expects a value next, in an array and an
          // object alike.
          if (!inArray && !Key()) return false;
          break;
        }
        return Fail(m_pos, std::string(inArray ? "a ',' or ']'" : "a ',' or '}'") + " was expected, not " + Describe());
      }
    }
  }

  // A member's key and its colon.
  bool Key() {
    SkipWhitespace();
    if (AtEnd()) return Fail(m_pos, "the text ends inside an object (a '}' is missing)");
    if (m_text[m_pos] != '"') return Fail(m_pos, "a key (a string in double quotes) was expected, not " + Describe());
    if (!String()) return false;
    SkipWhitespace();
    if (!Consume(':')) return Fail(m_pos, "a ':' was expected after the key, not " + Describe());
    return true;
  }

  // Always returns false, so a caller can record the error and leave in one statement.
  bool Fail(std::size_t offset, std::string what) {
    m_error = {offset, std::move(what)};
    return false;
  }

  // What is at the current position, for a message.
  std::string Describe() const { return DescribeAt(m_pos); }
  std::string DescribeAt(std::size_t pos) const {
    if (pos >= m_text.size()) return "the end of the text";
    // Must come before the single-byte cases, or the mark would be described by its first byte,
    // 0xEF, alone.
    if (m_text.substr(pos).starts_with(kByteOrderMark)) return "a byte-order mark";
    auto const c = static_cast<unsigned char>(m_text[pos]);
    if (c == '\'') return "a single quote (JSON strings take double quotes)";
    if (c > 0x20 && c < 0x7F) return Quoted(m_text.substr(pos, 1));
    if (c < 0x80) return "the control character U+" + Hex(c, 4);
    return "the byte 0x" + Hex(c, 2);
  }

 private:
  // Picks the kind of value from its first byte. The caller has already made sure that there is
  // one.
  bool Scalar() {
    char const c = m_text[m_pos];
    if (c == '"') return String();
    if (c == '-' || IsDigit(c)) return Number();
    if (IsWordCharacter(c)) return Word();
    if (c == '/') return Fail(m_pos, "comments are not allowed in JSON");
    if (m_text.substr(m_pos).starts_with(kByteOrderMark)) {
      return Fail(m_pos, "a byte-order mark (EF BB BF) is not part of JSON");
    }
    return Fail(m_pos, "a value was expected, not " + Describe());
  }

  bool String() {
    // The opening quote's offset is kept because an unclosed string is reported there; the place
    // where the text ran out would say little.
    std::size_t const start = m_pos++;
    for (;;) {
      if (AtEnd()) return Fail(start, "a string is not closed (its closing '\"' is missing)");
      auto const c = static_cast<unsigned char>(m_text[m_pos]);
      if (c == '"') {
        ++m_pos;
        return true;
      }
      if (c == '\\') {
        if (!Escape()) return false;
      } else if (c < 0x20) {
        return Fail(m_pos, "the control character U+" + Hex(c, 4) + " must be written as an escape in a string");
      } else if (c < 0x80) {
        ++m_pos;
      } else if (!Utf8Character()) {
        return false;
      }
    }
  }

  // Four hexadecimal digits at `at`, or -1.
  long HexUnit(std::size_t at) const noexcept {
    // The bound is checked first, so a truncated escape gives -1 and no read past the end.
    if (at + 4 > m_text.size()) return -1;
    long unit = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      int const digit = HexValue(m_text[at + i]);
      if (digit < 0) return -1;
      unit = unit * 16 + digit;
    }
    return unit;
  }

  bool Escape() {
    std::size_t const at = m_pos;
    if (at + 1 >= m_text.size()) return Fail(at, "a string is not closed (its closing '\"' is missing)");
    char const kind = m_text[at + 1];
    if (kind == '"' || kind == '\\' || kind == '/' || kind == 'b' || kind == 'f' || kind == 'n' || kind == 'r' ||
        kind == 't') {
      m_pos += 2;
      return true;
    }
    if (kind != 'u') {
      return Fail(at, "a '\\' in a string must be followed by one of \" \\ / b f n r t u, not " + DescribeAt(at + 1));
    }
    long const unit = HexUnit(at + 2);
    if (unit < 0) return Fail(at, "the escape \\u must be followed by four hexadecimal digits");
    std::string const written(m_text.substr(at, 6));
    // A proper low surrogate is consumed below together with its high one, so one met here has no
    // partner.
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
      return Fail(
          at, "the escape " + written + " is a lone low surrogate (it must follow a high surrogate \\ud800-\\udbff)");
    }
    m_pos = at + 6;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      bool const paired =
          m_text.substr(m_pos).starts_with("\\u") && HexUnit(m_pos + 2) >= 0xDC00 && HexUnit(m_pos + 2) <= 0xDFFF;
      if (!paired) {
        return Fail(at, "the escape " + written +
                            " is a lone high surrogate (it must be followed by a low surrogate \\udc00-\\udfff)");
      }
      m_pos += 6;
    }
    return true;
  }

  // One multi-byte UTF-8 character: no overlong forms, no surrogates, nothing above U+10FFFF.
  bool Utf8Character() {
    char32_t codePoint = 0;
    // Only the length matters here, with 0 meaning a bad sequence; the decoded character is not
    // used.
    std::size_t const length = DecodeUtf8Sequence(m_text.substr(m_pos), codePoint);
    if (length == 0) {
      auto const lead = static_cast<unsigned char>(m_text[m_pos]);
      return Fail(m_pos, "the text is not valid UTF-8 (at the byte 0x" + Hex(lead, 2) + ")");
    }
    m_pos += length;
    return true;
  }

  void SkipDigits() noexcept {
    while (!AtEnd() && IsDigit(m_text[m_pos])) ++m_pos;
  }

  bool Number() {
    std::size_t const start = m_pos;
    bool const negative = Consume('-');
    // Scalar comes here on a '-' or a digit, so this can fail only after a '-', as the message
    // says.
    if (AtEnd() || !IsDigit(m_text[m_pos])) return Fail(m_pos, "a digit must follow the '-' of a number");
    std::size_t const integerStart = m_pos;
    // A leading 0 is the whole integer part: "0.5" goes on to its fraction, while "05" fails.
    if (Consume('0')) {
      if (!AtEnd() && IsDigit(m_text[m_pos])) return Fail(start, "a number must not start with a 0 followed by digits");
    } else {
      SkipDigits();
    }
    std::string_view const integerDigits = m_text.substr(integerStart, m_pos - integerStart);
    std::string_view fractionDigits;
    if (Consume('.')) {
      std::size_t const fractionStart = m_pos;
      SkipDigits();
      if (m_pos == fractionStart) return Fail(m_pos, "a digit must follow the decimal point of a number");
      fractionDigits = m_text.substr(fractionStart, m_pos - fractionStart);
    }
    bool hasExponent = false;
    std::int64_t exponent = 0;
    if (Consume('e') || Consume('E')) {
      hasExponent = true;
      bool const negativeExponent = Consume('-');
      // At most one sign is taken, so "1e-+5" fails at the '+' for want of a digit.
      if (!negativeExponent) Consume('+');
      std::size_t const exponentStart = m_pos;
      SkipDigits();
      if (m_pos == exponentStart) return Fail(m_pos, "a digit must follow the exponent of a number");
      exponent = SaturatedExponent(m_text.substr(exponentStart, m_pos - exponentStart), negativeExponent);
    }
    std::string_view const written = m_text.substr(start, m_pos - start);

    // The spelling decides, not the value: "100" is held to the integer limits, "1e2" to those of
    // a double.
    if (fractionDigits.empty() && !hasExponent) {
      // The reader's parser holds integers as 64-bit values, up to 2^64 - 1 when positive.
      std::errc error{};
      // std::from_chars takes no minus sign for unsigned types, hence the two branches.
      // 18446744073709551615 passes; 18446744073709551616 and -9223372036854775809 fail.
      if (negative) {
        std::int64_t value = 0;
        error = std::from_chars(written.data(), written.data() + written.size(), value).ec;
      } else {
        std::uint64_t value = 0;
        error = std::from_chars(written.data(), written.data() + written.size(), value).ec;
      }
      if (error != std::errc{}) {
        return Fail(start, "the number " + Quoted(written) + " is beyond what this reader holds (64-bit integers)");
      }
      return true;
    }
    double value = 0;
    if (std::from_chars(written.data(), written.data() + written.size(), value).ec != std::errc::result_out_of_range) {
      return true;
    }
    // Out of range either way: too large fails, too small reads as 0.
    std::int64_t magnitude = exponent;
    // Estimates the power of ten from the first significant digit. "1e400" gives 400 + 1 = 401,
    // too large; "0.001e-400" gives -400 - 2 = -402, too small. The sign is enough, as numbers
    // near 1 never get here.
    if (integerDigits != "0") {
      magnitude += static_cast<std::int64_t>(integerDigits.size());
    } else {
      magnitude -= static_cast<std::int64_t>(std::min(fractionDigits.find_first_not_of('0'), fractionDigits.size()));
    }
    if (magnitude > 0) {
      return Fail(start, "the number " + Quoted(written) + " is too large for a double-precision number");
    }
    return true;
  }

  bool Word() {
    std::size_t const start = m_pos;
    while (!AtEnd() && IsWordCharacter(m_text[m_pos])) ++m_pos;
    std::string_view const word = m_text.substr(start, m_pos - start);
    if (word == "true" || word == "false" || word == "null") return true;
    return Fail(start, Quoted(word) + " is not a JSON value (the words of JSON are true, false and null)");
  }

  std::string_view m_text;
  std::size_t m_maxDepth;
  std::size_t m_pos = 0;
  JsonSyntaxError m_error;
};

}  // namespace

std::optional<JsonSyntaxError> FindJsonSyntaxError(std::string_view text, std::size_t maxDepth) {
  Scanner scanner(text, maxDepth);
  if (!scanner.Value()) return scanner.TakeError();
  scanner.SkipWhitespace();
  if (scanner.AtEnd()) return std::nullopt;
  // Consume has already stepped over the '/', so 1 is taken off to point at it.
  if (scanner.Consume('/')) return JsonSyntaxError{scanner.Position() - 1, "comments are not allowed in JSON"};
  return JsonSyntaxError{scanner.Position(), "unexpected characters after the value"};
}

std::string_view JsonMemberValueText(std::string_view text, std::optional<std::size_t> entry, std::size_t member) {
  // The text is known to be valid here, so the depth limit is lifted.
  Scanner scanner(text, std::numeric_limits<std::size_t>::max());
  scanner.SkipWhitespace();
  if (entry) {
    if (!scanner.Consume('[')) return {};
    // Earlier entries are parsed in full and dropped, since their ends cannot be found otherwise.
    // An array that ends too soon has no comma and gives an empty result.
    for (std::size_t i = 0; i < *entry; ++i) {
      if (!scanner.Value()) return {};
      scanner.SkipWhitespace();
      if (!scanner.Consume(',')) return {};
    }
    scanner.SkipWhitespace();
  }
  if (!scanner.Consume('{')) return {};
  // Members count by their place in the text, so a repeated key takes up a position each time.
  for (std::size_t i = 0; i < member; ++i) {
    if (!scanner.Key() || !scanner.Value()) return {};
    scanner.SkipWhitespace();
    if (!scanner.Consume(',')) return {};
  }
  if (!scanner.Key()) return {};
  scanner.SkipWhitespace();
  std::size_t const start = scanner.Position();
  if (!scanner.Value()) return {};
  // The slice is a view into the caller's text without surrounding white space: member 0 of {"id":
  // 1e2 } gives 1e2.
  return text.substr(start, scanner.Position() - start);
}

}  // namespace winrt::impl
