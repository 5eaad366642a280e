#pragma once
// JsonSyntax: a plain, slow reading of JSON text for the JSON reader's messages. The
// reader's parser says only that a text is invalid; this says where and why, and finds
// the source text of a value (to show "1e2" as written). It runs only once decoding has
// already failed, so it favours clear messages over speed. It never recurses: nesting
// costs memory on the heap, bounded by the depth limit.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace winrt::impl {

struct JsonSyntaxError {
  std::size_t offset = 0;  // bytes from the start of the text
  std::string what;        // "unexpected characters after the value"
};

// The first place where `text` is not one RFC 8259 JSON value with nothing but white
// space around it, or nests more than `maxDepth` arrays and objects; none when it is valid.
// Numbers the reader cannot hold (beyond 64-bit integers, or too large for a double) count
// as errors too.
std::optional<JsonSyntaxError> FindJsonSyntaxError(std::string_view text, std::size_t maxDepth);

// The source text of the value of member `member` (counted from 0) of an object: the root
// when `entry` is none, else element `entry` (from 0) of the root array. Empty when the
// text has no such member. REQUIRES: `text` is valid JSON.
std::string_view JsonMemberValueText(std::string_view text, std::optional<std::size_t> entry, std::size_t member);

}  // namespace winrt::impl
