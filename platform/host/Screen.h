#pragma once
// What a host shows: lines of text that the renderer has already made safe to draw
// (no control characters, no escape sequences), with the focused span marked.
// Both hosts read the same lines: the terminal draws them, the test host compares them.

#include <cstddef>
#include <string>
#include <vector>

namespace winrt::impl {

struct ScreenLine {
  std::string text;            // UTF-8, sanitised
  std::size_t focusBegin = 0;  // byte offsets into text; focusBegin == focusEnd: no focus
  std::size_t focusEnd = 0;
  bool emphasis = false;  // titles, banners
};

struct Screen {
  int width = 80;
  int height = 24;
  std::vector<ScreenLine> lines;  // at most height lines
};

}  // namespace winrt::impl
