#include "JsonReader.h"

#include <simdjson.h>

#include <array>
#include <charconv>
#include <limits>
#include <memory>
#include <new>
#include <string>

#include "../foundation/Strings.h"
#include "JsonSyntax.h"

// The rules of decoding, all in one place.
//
// - The text is one JSON value (RFC 8259) with nothing around it but white space (space,
//   tab, line feed, carriage return). A second value or any other character after it fails,
//   and so do comments, a byte-order mark (the HTTP layer strips one before the text gets
//   here), invalid UTF-8, a control character written raw inside a string, and an escape
//   that is a lone surrogate (\ud800 not followed by a low surrogate escape, or \udc00 not
//   after a high one): the parser refuses those rather than reading them as U+FFFD.
// - JSON null, or a text with no value at all (empty or white space only), is absent: no
//   list, no record. A value of any other wrong kind fails: an object where a list is
//   expected, a list where an object is.
// - A list's entries are objects, each a record, or null, a null entry; anything else fails.
// - Keys match a field's name exactly, case included. A key that names no field is ignored
//   whatever its value, but that value must still be valid JSON. A field whose key is
//   missing keeps its default. A key given more than once: each value must fit the field,
//   and the last one wins.
// - An int32 field takes a JSON integer from -2147483648 to 2147483647 (-0 is 0). A fraction
//   (1.0), an exponent (1e2), a quoted number, null, true, false and values out of range fail.
// - A text field takes a string, or null for absent; anything else fails.
// - Arrays and objects nest at most kJsonMaxDepth levels, the outermost included; deeper fails.
//   Neither the parser nor this file recurses over the nesting, so no text can exhaust the
//   stack.
// - Every number, even under an unknown key, must be one the parser holds: an integer from
//   -2^63 to 2^64 - 1, or another number within a double's range (a tinier one reads as 0).
// - All or nothing: when decoding fails, no list or record is returned.
//
// The parser is simdjson's validating DOM parser, whose kernel is chosen for the processor
// at run time: one per thread, kept so that its buffers are reused (see ParserLease). It
// does not say where a text is invalid; JsonSyntax finds that for the message once parsing
// has failed.

namespace winrt::impl {

namespace {

namespace dom = simdjson::dom;

constexpr std::size_t kInitialCapacity = 64 * 1024;
constexpr std::size_t kMaxRetainedCapacity = 4 * 1024 * 1024;
constexpr std::size_t kNoField = std::numeric_limits<std::size_t>::max();
// Longest piece of the text quoted in a message.
constexpr std::size_t kMaxQuoted = 32;

[[noreturn]] void Fail(std::string message) { throw hresult_error(WEB_E_INVALID_JSON_STRING, std::move(message)); }

thread_local std::unique_ptr<dom::parser> t_parser;

// The thread's parser for one decoding: the values it gives live until the lease ends. A
// parser keeps buffers of some fifteen times the longest text it has read (tape, strings,
// structural indexes), so after a text longer than kMaxRetainedCapacity they go rather
// than stay with the thread.
class ParserLease {
 public:
  ParserLease() {
    if (!t_parser) {
      auto made = std::make_unique<dom::parser>();
      if (made->allocate(kInitialCapacity, kJsonMaxDepth) != simdjson::SUCCESS) throw std::bad_alloc();
      t_parser = std::move(made);
    }
  }
  ParserLease(ParserLease const&) = delete;
  ParserLease& operator=(ParserLease const&) = delete;
  ~ParserLease() {
    if (t_parser && t_parser->capacity() > kMaxRetainedCapacity) t_parser.reset();
  }

  dom::element Parse(std::string_view text) const;

 private:
  // For the one text that the thread's parser refuses for its depth alone (see Parse).
  mutable std::unique_ptr<dom::parser> m_deeper;
};

bool HoldsNoValue(std::string_view text) noexcept {
  return text.find_first_not_of(" \t\n\r") == std::string_view::npos;
}

[[noreturn]] void ThrowParseError(std::string_view text, simdjson::error_code error) {
  if (error == simdjson::MEMALLOC) throw std::bad_alloc();
  if (error == simdjson::CAPACITY) {
    Fail("the JSON text is too large for this reader (" + to_hstring(text.size()) + " bytes, at most " +
         to_hstring(simdjson::SIMDJSON_MAXSIZE_BYTES) + ")");
  }
  if (auto const syntax = FindJsonSyntaxError(text, kJsonMaxDepth)) {
    Fail("the JSON text is not valid: " + syntax->what + " (offset " + to_hstring(syntax->offset) + ")");
  }
  Fail(std::string("the JSON text is not valid: ") + simdjson::error_message(error));
}

dom::element ParserLease::Parse(std::string_view text) const {
  dom::element root;
  auto error = t_parser->parse(text.data(), text.size()).get(root);
  // The parser does not count an empty array or object as a level, and refuses a full one
  // at its limit: a text that nests exactly kJsonMaxDepth levels down to a value fails
  // there. Only such a text, valid to the syntax reading, is parsed again with one level
  // more; the thread's parser keeps its limit, so deeper texts still fail.
  if (error == simdjson::DEPTH_ERROR && !FindJsonSyntaxError(text, kJsonMaxDepth)) {
    m_deeper = std::make_unique<dom::parser>();
    error = m_deeper->allocate(text.size(), kJsonMaxDepth + 1);
    if (!error) error = m_deeper->parse(text.data(), text.size()).get(root);
  }
  if (error) ThrowParseError(text, error);
  return root;
}

// What a value is, for a message: "an object", "a number", "null".
std::string KindOf(dom::element const& value) {
  switch (value.type()) {
    case dom::element_type::ARRAY:
      return "a list";
    case dom::element_type::OBJECT:
      return "an object";
    case dom::element_type::INT64:
    case dom::element_type::UINT64:
    case dom::element_type::DOUBLE:
      return "a number";
    case dom::element_type::STRING:
      return "a text";
    case dom::element_type::BOOL:
      return value.get_bool().value_unsafe() ? "true" : "false";
    case dom::element_type::NULL_VALUE:
      return "null";
  }
  return "a value";
}

// Where a record is in the text: the root object, or an entry of the root list.
struct Place {
  std::string_view text;
  std::optional<std::size_t> entry;  // from 0

  std::string Prefix() const { return entry ? "entry " + to_hstring(*entry + 1) + ": " : std::string(); }
};

// The field a key names. Keys usually come in the table's order, so the one after the last
// match is tried first.
std::size_t FindField(std::span<JsonFieldInfo const> fields, std::string_view key, std::size_t& expected) noexcept {
  if (expected < fields.size() && fields[expected].name == key) return expected++;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].name == key) {
      expected = i + 1;
      return i;
    }
  }
  return kNoField;
}

std::int32_t ToInt32(dom::element const& value, std::string_view name, Place const& place, std::size_t member) {
  std::string written;
  switch (value.type()) {
    case dom::element_type::INT64: {
      std::int64_t const number = value.get_int64().value_unsafe();
      if (number >= std::numeric_limits<std::int32_t>::min() && number <= std::numeric_limits<std::int32_t>::max()) {
        return static_cast<std::int32_t>(number);
      }
      written = to_hstring(number);
      break;
    }
    case dom::element_type::UINT64:
      written = to_hstring(value.get_uint64().value_unsafe());
      break;
    case dom::element_type::DOUBLE: {
      // Shown as written: the parsed double would show 1e2 as 100.
      std::string_view const source = JsonMemberValueText(place.text, place.entry, member);
      if (source.empty()) {
        written = "a number with a fraction or an exponent";
      } else {
        written = source.size() <= kMaxQuoted ? std::string(source) : std::string(source.substr(0, kMaxQuoted)) + "...";
      }
      break;
    }
    default:
      written = KindOf(value);
      break;
  }
  Fail(place.Prefix() + "\"" + std::string(name) + "\" must be a whole number from -2147483648 to 2147483647, not " +
       written);
}

void FillRecord(dom::object const& object, JsonRecordShape const& shape, void* record, Place const& place) {
  std::size_t expected = 0;
  std::size_t member = 0;
  for (dom::key_value_pair const pair : object) {
    std::size_t const field = FindField(shape.fields, pair.key, expected);
    if (field != kNoField) {
      JsonFieldInfo const& info = shape.fields[field];
      if (info.kind == FieldKind::Int32) {
        shape.setInt32(record, field, ToInt32(pair.value, info.name, place, member));
      } else if (pair.value.type() == dom::element_type::STRING) {
        shape.setText(record, field, pair.value.get_string().value_unsafe());
      } else if (pair.value.is_null()) {
        shape.setText(record, field, std::nullopt);
      } else {
        Fail(place.Prefix() + "\"" + std::string(info.name) + "\" must be a text or null, not " + KindOf(pair.value));
      }
    }
    ++member;
  }
}

}  // namespace

bool DecodeJsonList(std::string_view text, JsonRecordShape const& shape, void* list) {
  if (HoldsNoValue(text)) return false;
  ParserLease const parser;
  dom::element const root = parser.Parse(text);
  if (root.is_null()) return false;
  if (root.type() != dom::element_type::ARRAY) Fail("the JSON text is " + KindOf(root) + ", but a list was expected");
  dom::array const entries = root.get_array().value_unsafe();
  shape.reserve(list, entries.size());
  std::size_t index = 0;
  for (dom::element const entry : entries) {
    if (entry.is_null()) {
      shape.appendNull(list);
    } else if (entry.type() == dom::element_type::OBJECT) {
      FillRecord(entry.get_object().value_unsafe(), shape, shape.appendRecord(list), Place{text, index});
    } else {
      Fail("entry " + to_hstring(index + 1) + " is " + KindOf(entry) +
           ", but a record (an object) or null was expected");
    }
    ++index;
  }
  return true;
}

bool DecodeJsonRecord(std::string_view text, JsonRecordShape const& shape, void* list) {
  if (HoldsNoValue(text)) return false;
  ParserLease const parser;
  dom::element const root = parser.Parse(text);
  if (root.is_null()) return false;
  if (root.type() != dom::element_type::OBJECT) {
    Fail("the JSON text is " + KindOf(root) + ", but a record (an object) was expected");
  }
  FillRecord(root.get_object().value_unsafe(), shape, shape.appendRecord(list), Place{text, std::nullopt});
  return true;
}

}  // namespace winrt::impl
