#pragma once
// How a reply's body becomes text (UTF-8): the character set that Content-Type declares
// (its charset parameter, compared without regard to case, one pair of quotes stripped);
// without one, the byte-order mark (UTF-8, UTF-32LE, UTF-16LE, UTF-16BE); without either,
// UTF-8. A byte-order mark is never part of the text, also when it matches a declared
// character set. Bytes that do not decode become U+FFFD.

#include <optional>
#include <string>
#include <string_view>

#include "../foundation/Hresult.h"

namespace winrt::impl {

// The charset parameter of a Content-Type value, unquoted; nullopt when there is none.
std::optional<std::string> DeclaredCharset(std::string_view contentType);

// UTF-8 as it arrived, with every ill-formed sequence (overlong forms, surrogates, code
// points above U+10FFFF, truncated sequences, stray bytes) replaced by U+FFFD, one per
// maximal ill-formed part, as the platform's decoder does.
hstring DecodeUtf8(std::string_view bytes);

// The body as text. `origin` names the server ("localhost:8443") in the message of the
// error raised for a character set this system does not know
// (ERROR_NO_UNICODE_TRANSLATION_HRESULT).
hstring DecodeBodyText(std::string_view body, std::string_view contentType, std::string_view origin);

}  // namespace winrt::impl
