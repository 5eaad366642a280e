#pragma once
// Text made safe to draw in a terminal, and measured in terminal columns. Whatever a
// catalogue sends, the result cannot move the cursor, change colours or start an escape
// sequence: C0 controls, DEL and C1 controls (U+009B, the one-character CSI, among them)
// become visible placeholders, and bytes that are not UTF-8 become U+FFFD. Everything
// else passes unchanged. None of this depends on the process locale.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace winrt::impl {

// C0 control U+00cc → U+24cc (U+241B for ESC), DEL → U+2421, C1 controls → U+FFFD,
// invalid UTF-8 (stray or missing continuation bytes, overlong forms, surrogates, code
// points above U+10FFFF) → one U+FFFD per maximal invalid subpart.
std::string SanitizeForTerminal(std::string_view utf8);

// A text shown over several lines (a dialog's text): "\r\n" and "\n" end a line, each
// line sanitised. A lone "\r" is no line break: it shows as its placeholder.
std::vector<std::string> SplitDialogLines(std::string_view utf8);

// The columns a terminal gives the text once sanitised: combining marks and other
// zero-width characters 0, East Asian wide and fullwidth characters 2, the rest 1.
std::size_t DisplayWidth(std::string_view utf8);

// The length in bytes of the longest prefix of a sanitised text that fits in `columns`,
// cut between whole characters, with the zero-width marks that follow its last one.
std::size_t PrefixBytesWithinWidth(std::string_view utf8, std::size_t columns);

// The sanitised text unchanged when it fits in `columns`; else its longest prefix that
// leaves room for "…", followed by "…" (an empty text for zero columns).
std::string TruncateToWidth(std::string_view utf8, std::size_t columns);

}  // namespace winrt::impl
