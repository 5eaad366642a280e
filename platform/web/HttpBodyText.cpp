#include "HttpBodyText.h"

#include <iconv.h>

#include <cerrno>

#include "../foundation/HresultError.h"
#include "../foundation/Utf8.h"

namespace winrt::impl {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";     // U+FEFF as UTF-8

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

std::string_view Trim(std::string_view text) {
  auto const isSpace = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return text;
}

// The end of the parameter that starts at `from`: the next ';' outside a quoted string.
std::size_t ParameterEnd(std::string_view text, std::size_t from) {
  bool quoted = false;
  for (std::size_t i = from; i < text.size(); ++i) {
    char const c = text[i];
    if (quoted && c == '\\') {
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == ';' && !quoted) {
      return i;
    }
  }
  return text.size();
}

bool IsUtf8Name(std::string_view charset) {
  return EqualsIgnoringCase(charset, "utf-8") || EqualsIgnoringCase(charset, "utf8");
}

// iconv reads more than a name from what it is given ("//IGNORE", "//TRANSLIT"): only a
// plain name goes to it, anything else is a character set nobody knows.
bool IsPlainCharsetName(std::string_view charset) {
  if (charset.empty()) return false;
  for (char c : charset) {
    bool const ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '_' || c == '.' || c == ':' || c == '+';
    if (!ok) return false;
  }
  return true;
}

// How many bytes an undecodable unit takes, so decoding goes on at the next unit.
std::size_t UnitSize(std::string_view charset) {
  if (StartsWithIgnoringCase(charset, "utf-16") || StartsWithIgnoringCase(charset, "utf16") ||
      StartsWithIgnoringCase(charset, "ucs-2") || StartsWithIgnoringCase(charset, "ucs2")) {
    return 2;
  }
  if (StartsWithIgnoringCase(charset, "utf-32") || StartsWithIgnoringCase(charset, "utf32") ||
      StartsWithIgnoringCase(charset, "ucs-4") || StartsWithIgnoringCase(charset, "ucs4")) {
    return 4;
  }
  return 1;
}

class Iconv {
 public:
  explicit Iconv(std::string const& from) : m_handle(iconv_open("UTF-8", from.c_str())) {}
  Iconv(Iconv const&) = delete;
  Iconv& operator=(Iconv const&) = delete;
  ~Iconv() {
    if (IsOpen()) iconv_close(m_handle);
  }
  bool IsOpen() const noexcept { return m_handle != reinterpret_cast<iconv_t>(-1); }
  iconv_t Get() const noexcept { return m_handle; }

 private:
  iconv_t m_handle;
};

// Converts with iconv; nullopt when iconv does not know the character set.
std::optional<hstring> DecodeWithIconv(std::string_view bytes, std::string const& charset) {
  Iconv converter(charset);
  if (!converter.IsOpen()) return std::nullopt;
  std::size_t const unit = UnitSize(charset);

  hstring out;
  out.resize(bytes.size() * 2 + 16);
  std::size_t used = 0;
  auto const append = [&](std::string_view text) {
    if (out.size() - used < text.size()) out.resize((out.size() + text.size()) * 2);
    out.replace(used, text.size(), text);
    used += text.size();
  };

  char* in = const_cast<char*>(bytes.data());  // iconv's signature; it does not write there
  std::size_t inLeft = bytes.size();
  while (inLeft > 0) {
    char* outNext = out.data() + used;
    std::size_t outLeft = out.size() - used;
    std::size_t const result = iconv(converter.Get(), &in, &inLeft, &outNext, &outLeft);
    int const error = errno;
    used = static_cast<std::size_t>(outNext - out.data());
    if (result != static_cast<std::size_t>(-1)) continue;
    if (error == E2BIG) {
      out.resize(out.size() * 2);
    } else if (error == EILSEQ) {
      append(kReplacement);
      std::size_t const skip = inLeft < unit ? inLeft : unit;
      in += skip;
      inLeft -= skip;
    } else {
      // EINVAL: the body ends inside a character.
      append(kReplacement);
      inLeft = 0;
    }
  }
  // What a stateful encoding still holds.
  while (true) {
    char* outNext = out.data() + used;
    std::size_t outLeft = out.size() - used;
    std::size_t const result = iconv(converter.Get(), nullptr, nullptr, &outNext, &outLeft);
    int const error = errno;
    used = static_cast<std::size_t>(outNext - out.data());
    if (result != static_cast<std::size_t>(-1) || error != E2BIG) break;
    out.resize(out.size() * 2);
  }
  out.resize(used);
  return out;
}

void StripMark(hstring& text) {
  if (std::string_view(text).starts_with(kUtf8Mark)) text.erase(0, kUtf8Mark.size());
}

}  // namespace

std::optional<std::string> DeclaredCharset(std::string_view contentType) {
  std::size_t at = ParameterEnd(contentType, 0);  // past the media type
  while (at < contentType.size()) {
    std::size_t const begin = at + 1;
    std::size_t const end = ParameterEnd(contentType, begin);
    std::string_view const parameter = contentType.substr(begin, end - begin);
    at = end;
    auto const equals = parameter.find('=');
    if (equals == std::string_view::npos) continue;
    if (!EqualsIgnoringCase(Trim(parameter.substr(0, equals)), "charset")) continue;
    std::string_view value = Trim(parameter.substr(equals + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    return std::string(value);
  }
  return std::nullopt;
}

hstring DecodeUtf8(std::string_view bytes) {
  hstring out;
  out.reserve(bytes.size());
  std::size_t copied = 0;  // where the well-formed text not yet copied begins
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::string_view const rest = bytes.substr(i);
    char32_t codePoint = 0;
    if (std::size_t const length = DecodeUtf8Sequence(rest, codePoint)) {
      i += length;
      continue;
    }
    out.append(bytes.substr(copied, i - copied));
    out.append(kReplacement);
    i += Utf8IllFormedLength(rest);
    copied = i;
  }
  out.append(bytes.substr(copied));
  return out;
}

hstring DecodeBodyText(std::string_view body, std::string_view contentType, std::string_view origin) {
  if (auto const charset = DeclaredCharset(contentType)) {
    if (IsUtf8Name(*charset)) {
      if (body.starts_with(kUtf8Mark)) body.remove_prefix(kUtf8Mark.size());
      return DecodeUtf8(body);
    }
    std::optional<hstring> text;
    if (IsPlainCharsetName(*charset)) text = DecodeWithIconv(body, *charset);
    if (!text) {
      throw hresult_error(ERROR_NO_UNICODE_TRANSLATION_HRESULT,
                          "the reply from " + std::string(origin) + " declares the character set \"" + *charset +
                              "\", which this system does not know, so its text cannot be read");
    }
    // iconv's UTF-8 (reached by an alias such as "utf8+") lets the old five- and six-byte
    // forms through, which are no UTF-8 to anyone else.
    *text = DecodeUtf8(*text);
    // Decoded, a mark of the declared character set is U+FEFF at the start.
    StripMark(*text);
    return std::move(*text);
  }
  if (body.starts_with(kUtf8Mark)) return DecodeUtf8(body.substr(kUtf8Mark.size()));
  if (body.starts_with(std::string_view("\xFF\xFE\x00\x00", 4)))
    return DecodeWithIconv(body.substr(4), "UTF-32LE").value();
  if (body.starts_with("\xFF\xFE")) return DecodeWithIconv(body.substr(2), "UTF-16LE").value();
  if (body.starts_with("\xFE\xFF")) return DecodeWithIconv(body.substr(2), "UTF-16BE").value();
  return DecodeUtf8(body);
}

}  // namespace winrt::impl
