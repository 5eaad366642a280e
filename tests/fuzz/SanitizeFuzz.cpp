// The terminal sanitiser. An input's first byte (modulo 64) is a column count, the rest the
// text. Whatever the text, what is drawn is well-formed UTF-8 without C0 controls, DEL or
// C1 controls, sanitising twice changes nothing more, and the measured and cut texts keep
// within the columns they were cut for.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzTarget.h"
#include "FuzzText.h"
#include "platform/host/Sanitize.h"

namespace {

using corvanta_fuzz::FuzzCheck;

void CheckDrawable(std::string_view text, char const* what) {
  std::vector<char32_t> codePoints;
  FuzzCheck(corvanta_fuzz::ReadUtf8(text, &codePoints), what);
  for (char32_t cp : codePoints) FuzzCheck(cp >= 0x20 && !(cp >= 0x7F && cp <= 0x9F), what);
}

// The length of the well-formed character that starts `text`.
std::size_t CharacterLength(std::string_view text) {
  auto const lead = static_cast<unsigned char>(text.front());
  if (lead < 0x80) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

}  // namespace

CORVANTA_FUZZ_TARGET(Sanitize) {
  if (size == 0) return 0;
  std::size_t const columns = data[0] % 64;
  std::string_view const text = AsText(data + 1, size - 1);

  std::string const drawn = winrt::impl::SanitizeForTerminal(text);
  CheckDrawable(drawn, "SanitizeForTerminal left a control character or text that is not UTF-8");
  FuzzCheck(winrt::impl::SanitizeForTerminal(drawn) == drawn, "sanitising a sanitised text changed it");
  FuzzCheck(winrt::impl::DisplayWidth(text) == winrt::impl::DisplayWidth(drawn),
            "a text and its sanitised form measure differently");

  std::size_t breaks = 0;
  for (char c : text) breaks += c == '\n' ? 1 : 0;
  auto const lines = winrt::impl::SplitDialogLines(text);
  FuzzCheck(lines.size() == breaks + 1, "SplitDialogLines did not give one line more than line breaks");
  for (auto const& line : lines) CheckDrawable(line, "a dialog line holds a control character or is not UTF-8");

  std::size_t const fits = winrt::impl::PrefixBytesWithinWidth(drawn, columns);
  FuzzCheck(fits <= drawn.size(), "PrefixBytesWithinWidth gave more bytes than the text has");
  std::string_view const prefix = std::string_view(drawn).substr(0, fits);
  FuzzCheck(corvanta_fuzz::IsUtf8(prefix), "PrefixBytesWithinWidth cut inside a character");
  FuzzCheck(winrt::impl::DisplayWidth(prefix) <= columns, "PrefixBytesWithinWidth gave a prefix wider than asked");
  if (fits < drawn.size()) {
    std::size_t const next = CharacterLength(std::string_view(drawn).substr(fits));
    FuzzCheck(winrt::impl::DisplayWidth(std::string_view(drawn).substr(0, fits + next)) > columns,
              "PrefixBytesWithinWidth stopped before a character that still fits");
  }

  std::string const cut = winrt::impl::TruncateToWidth(text, columns);
  CheckDrawable(cut, "TruncateToWidth left a control character or text that is not UTF-8");
  FuzzCheck(winrt::impl::DisplayWidth(cut) <= columns, "TruncateToWidth gave a text wider than asked");
  if (winrt::impl::DisplayWidth(drawn) <= columns) {
    FuzzCheck(cut == drawn, "TruncateToWidth changed a text that fits");
  } else if (columns > 0) {
    FuzzCheck(std::string_view(cut).ends_with("\u2026"), "a cut text does not end with an ellipsis");
    FuzzCheck(drawn.starts_with(std::string_view(cut).substr(0, cut.size() - 3)),
              "a cut text is no prefix of the text");
  }
  return 0;
}
