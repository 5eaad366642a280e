#include "Renderer.h"

#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <optional>

#include "../foundation/PropertyValue.h"
#include "../foundation/Utf8.h"
#include "../xaml/Button.h"
#include "../xaml/Image.h"
#include "../xaml/ListView.h"
#include "../xaml/Panel.h"
#include "../xaml/TextBlock.h"
#include "InputLayer.h"
#include "Sanitize.h"

namespace winrt::impl {

namespace {

constexpr std::string_view kEntryIndent = "  ";
constexpr std::string_view kSelectedMarker = "> ";
constexpr std::string_view kEllipsis = "\u2026";

// A piece of a line; every text is sanitised when the piece is made.
struct Span {
  std::string text;
  bool focused = false;
};

struct Line {
  std::vector<Span> spans;
  bool emphasis = false;
};

using Lines = std::vector<Line>;

Line TextLine(std::string text, bool focused = false) { return Line{{Span{std::move(text), focused}}, false}; }

// The page as laid out before the lists know their rows: runs of lines, and lists.
struct Block {
  Lines lines;
  ItemsControl* list = nullptr;
};

class RenderPass {
 public:
  RenderPass(InputLayer& input, UIElement const* focused) : m_input(input), m_focused(focused) {}

  void Layout(UIElement& element, std::vector<Block>& blocks) {
    auto const addLines = [&](Lines lines) {
      if (blocks.empty() || blocks.back().list) blocks.emplace_back();
      auto& run = blocks.back().lines;
      run.insert(run.end(), std::make_move_iterator(lines.begin()), std::make_move_iterator(lines.end()));
    };
    if (auto* block = dynamic_cast<TextBlock*>(&element)) {
      Lines lines;
      for (auto& line : SplitDialogLines(block->Text())) lines.push_back(TextLine(std::move(line)));
      addLines(std::move(lines));
    } else if (auto* image = dynamic_cast<Image*>(&element)) {
      addLines({TextLine("[image: " + SanitizeForTerminal(image->Source()) + "]")});
    } else if (auto* button = dynamic_cast<ButtonBase*>(&element)) {
      auto const text = SanitizeForTerminal(Renderer::ContentText(*button));
      addLines({TextLine(text.empty() ? "[ ]" : "[ " + text + " ]", &element == m_focused)});
    } else if (auto* list = dynamic_cast<ItemsControl*>(&element)) {
      blocks.push_back(Block{{}, list});
    } else if (auto* panel = dynamic_cast<StackPanel*>(&element);
               panel && panel->Orientation() == PanelOrientation::Horizontal) {
      addLines({Horizontal(*panel)});
    } else {
      std::vector<std::shared_ptr<UIElement>> children;
      element.AppendVisualChildren(children);
      for (auto const& child : children) {
        if (child) Layout(*child, blocks);
      }
    }
  }

  // `element` drawn whole, a list in it with a few rows.
  Lines Inline(UIElement& element) {
    std::vector<Block> blocks;
    Layout(element, blocks);
    Lines lines;
    for (auto& block : blocks) {
      Lines part = block.list ? List(*block.list, Renderer::kNestedListRows) : std::move(block.lines);
      lines.insert(lines.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
    }
    return lines;
  }

  // The entries from the first in view, the view scrolled so the selection is in it.
  Lines List(ItemsControl& list, int rows) {
    rows = std::max(rows, 1);
    std::optional<std::uint32_t> selected;
    if (dynamic_cast<ListViewBase*>(&list)) selected = m_input.Selection(list);
    std::uint32_t const count = list.ItemCount();
    bool const listFocused = &list == m_focused;
    if (count == 0) {
      m_input.ReportViewport(list, 0, 0, rows);
      return {TextLine(std::string(kEntryIndent) + "(no entries)", listFocused)};
    }
    std::map<std::uint32_t, Lines> entries;  // drawn once per pass
    auto const entry = [&](std::uint32_t index) -> Lines const& {
      auto it = entries.find(index);
      if (it == entries.end()) it = entries.emplace(index, Entry(list, index, selected == index, listFocused)).first;
      return it->second;
    };
    auto const height = [&](std::uint32_t index) { return static_cast<int>(entry(index).size()); };

    std::uint32_t first = std::min(m_input.StateFor(list).firstVisible, count - 1);
    if (selected && *selected < first) {
      first = *selected;
    } else if (selected) {
      // Walks back from the selection until the view is full or reaches its old start,
      // drawing only entries that will be in view (and at most one more, to learn that
      // it does not fit).
      std::uint32_t const top = first;
      int used = 0;
      for (std::uint32_t i = *selected;; --i) {
        int const h = height(i);
        if (i != *selected && used + h > rows) break;
        used += h;
        first = i;
        if (used >= rows || i == top) break;
      }
    }
    // A list that got shorter, or a view that got taller, shows the entries before the
    // first as well rather than leave rows empty at its end.
    int below = 0;
    for (std::uint32_t i = first; i < count && below < rows; ++i) below += height(i);
    while (first > 0 && below + height(first - 1) <= rows) below += height(--first);

    Lines lines;
    std::uint32_t whole = 0;
    for (std::uint32_t i = first; i < count && static_cast<int>(lines.size()) < rows; ++i) {
      auto const& drawn = entry(i);
      auto const room = static_cast<std::size_t>(rows) - lines.size();
      if (drawn.size() <= room) ++whole;
      lines.insert(lines.end(), drawn.begin(),
                   drawn.begin() + static_cast<std::ptrdiff_t>(std::min(room, drawn.size())));
    }
    m_input.ReportViewport(list, first, std::max<std::uint32_t>(whole, 1), rows);
    return lines;
  }

 private:
  Line Horizontal(StackPanel& panel) {
    Line joined;
    std::vector<std::shared_ptr<UIElement>> children;
    panel.AppendVisualChildren(children);
    for (auto const& child : children) {
      if (!child) continue;
      Lines const lines = Inline(*child);
      if (lines.empty()) continue;
      if (!joined.spans.empty()) joined.spans.push_back(Span{"  "});
      for (std::size_t k = 0; k < lines.size(); ++k) {
        if (k > 0) joined.spans.push_back(Span{" "});
        joined.spans.insert(joined.spans.end(), lines[k].spans.begin(), lines[k].spans.end());
        joined.emphasis = joined.emphasis || lines[k].emphasis;
      }
    }
    return joined;
  }

  Lines Entry(ItemsControl& list, std::uint32_t index, bool selected, bool listFocused) {
    auto const presentation = list.Realize(index);
    Lines lines = presentation ? Inline(*presentation) : Lines{};
    if (lines.empty()) lines.emplace_back();
    for (std::size_t k = 0; k < lines.size(); ++k) {
      auto& spans = lines[k].spans;
      spans.insert(spans.begin(), Span{std::string(k == 0 && selected ? kSelectedMarker : kEntryIndent)});
      if (selected && listFocused) {
        for (auto& span : spans) span.focused = true;
      }
    }
    return lines;
  }

  InputLayer& m_input;
  UIElement const* m_focused;
};

// Cuts a line to the width, showing the cut as "…". A focus cut away entirely moves
// onto the "…".
void CutToWidth(ScreenLine& line, std::size_t width) {
  if (DisplayWidth(line.text) <= width) return;
  bool const focused = line.focusEnd > line.focusBegin;
  if (width == 0) {
    line = ScreenLine{{}, 0, 0, line.emphasis};
    return;
  }
  std::size_t const cut = PrefixBytesWithinWidth(line.text, width - 1);
  line.text.resize(cut);
  line.text += kEllipsis;
  if (!focused) return;
  if (line.focusBegin >= cut) {
    line.focusBegin = cut;
    line.focusEnd = line.text.size();
  } else {
    line.focusEnd = std::min(line.focusEnd, cut);
  }
}

// The line as the host draws it: its pieces joined, the focused ones as one span, cut
// to the width.
ScreenLine Finish(Line const& line, std::size_t width) {
  ScreenLine out;
  out.emphasis = line.emphasis;
  bool sawFocus = false;
  for (auto const& span : line.spans) {
    if (span.focused) {
      if (!sawFocus) out.focusBegin = out.text.size();
      sawFocus = true;
      out.text += span.text;
      out.focusEnd = out.text.size();
    } else {
      out.text += span.text;
    }
  }
  CutToWidth(out, width);
  return out;
}

// --- Overlays ---

struct FocusSpan {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// A row of an overlay: sanitised text, at most as wide as its box.
struct OverlayRow {
  std::string text;
  std::optional<FocusSpan> focus;  // byte offsets into text
  bool emphasis = false;
};

std::size_t CharLength(std::string_view text) {
  char32_t cp = 0;
  if (std::size_t const length = DecodeUtf8Sequence(text, cp)) return length;
  return std::max<std::size_t>(Utf8IllFormedLength(text), 1);
}

// Puts `piece` on the line from column `column`. The line's text before that column stays
// (padded with spaces when it is shorter), and with `keepRight` its text after the piece
// as well; a wide character cut by either edge gives way to spaces. The line's focus stays
// only where it lies before the piece; `pieceFocus` (offsets into the piece) replaces it.
void Splice(ScreenLine& line, std::size_t column, std::string_view piece, std::optional<FocusSpan> pieceFocus,
            bool keepRight) {
  std::string const& text = line.text;
  std::size_t const leftBytes = PrefixBytesWithinWidth(text, column);
  std::size_t const leftWidth = DisplayWidth(std::string_view(text).substr(0, leftBytes));
  std::string out = text.substr(0, leftBytes);
  out.append(column - std::min(column, leftWidth), ' ');

  std::optional<FocusSpan> focus;
  if (line.focusEnd > line.focusBegin && line.focusBegin < leftBytes) {
    focus = FocusSpan{line.focusBegin, std::min(line.focusEnd, leftBytes)};
  }
  std::size_t const pieceStart = out.size();
  out += piece;
  if (pieceFocus) focus = FocusSpan{pieceStart + pieceFocus->begin, pieceStart + pieceFocus->end};

  std::size_t const rightColumn = column + DisplayWidth(piece);
  if (keepRight && DisplayWidth(text) > rightColumn) {
    std::size_t rightBytes = PrefixBytesWithinWidth(text, rightColumn);
    std::size_t width = DisplayWidth(std::string_view(text).substr(0, rightBytes));
    if (width < rightColumn && rightBytes < text.size()) {
      rightBytes += CharLength(std::string_view(text).substr(rightBytes));
      width = DisplayWidth(std::string_view(text).substr(0, rightBytes));
      out.append(width - std::min(width, rightColumn), ' ');
    }
    out += std::string_view(text).substr(rightBytes);
  }

  line.text = std::move(out);
  line.focusBegin = focus ? focus->begin : 0;
  line.focusEnd = focus ? focus->end : 0;
}

// Draws `rows` from row `top`, column `left`, adding empty lines to reach them.
void DrawRows(Screen& screen, std::vector<OverlayRow> const& rows, std::size_t top, std::size_t left, bool keepRight,
              bool setEmphasis) {
  auto const height = static_cast<std::size_t>(screen.height);
  auto const width = static_cast<std::size_t>(screen.width);
  for (std::size_t i = 0; i < rows.size() && top + i < height; ++i) {
    if (screen.lines.size() <= top + i) screen.lines.resize(top + i + 1);
    auto& line = screen.lines[top + i];
    Splice(line, left, rows[i].text, rows[i].focus, keepRight);
    if (setEmphasis) line.emphasis = rows[i].emphasis;
    CutToWidth(line, width);
  }
}

// `text` (sanitised) broken into rows of at most `width` columns, at spaces where it can;
// no more than `maxRows` of them, the rest of the text left out. Each step measures only
// one row's worth, so a text of megabytes costs what its rows shown do.
std::vector<std::string> Wrap(std::string_view text, std::size_t width,
                              std::size_t maxRows = std::numeric_limits<std::size_t>::max()) {
  width = std::max<std::size_t>(width, 1);
  std::vector<std::string> rows;
  for (std::size_t cut = PrefixBytesWithinWidth(text, width); cut < text.size() && rows.size() + 1 < maxRows;
       cut = PrefixBytesWithinWidth(text, width)) {
    if (cut == 0) {
      cut = CharLength(text);  // a character wider than the box goes on a row of its own
    } else {
      // A space right after the prefix breaks there as well: the word before it fits.
      std::size_t const space = text.substr(0, std::min(cut + 1, text.size())).rfind(' ');
      if (space != std::string_view::npos && space > 0) {
        rows.emplace_back(text.substr(0, space));
        text.remove_prefix(space + 1);
        continue;
      }
    }
    rows.emplace_back(text.substr(0, cut));
    text.remove_prefix(cut);
  }
  // The whole rest when it fits; else, with the rows used up, as much of it as fits.
  std::size_t const fits = PrefixBytesWithinWidth(text, width);
  rows.emplace_back(text.substr(0, fits > 0 ? fits : CharLength(text)));
  return rows;
}

std::string Padded(std::string_view text, std::size_t width) {
  std::string padded(text);
  padded.append(width - std::min(width, DisplayWidth(text)), ' ');
  return padded;
}

OverlayRow Border(std::size_t inner) { return OverlayRow{"+" + std::string(inner + 2, '-') + "+", {}, false}; }

OverlayRow Boxed(std::string_view text, std::size_t inner, std::optional<FocusSpan> focus = {}, bool emphasis = false) {
  constexpr std::size_t kLeft = 2;  // "| "
  if (focus) focus = FocusSpan{focus->begin + kLeft, focus->end + kLeft};
  return OverlayRow{"| " + Padded(text, inner) + " |", focus, emphasis};
}

// "[ Install ]  [ Close ]" within `width` columns where it can (labels shortened to an
// equal share), and the focused button's span.
OverlayRow Buttons(std::vector<std::string> const& labels, std::size_t focused, std::size_t width) {
  constexpr std::string_view kGap = "  ";
  auto const build = [&](std::size_t labelWidth) {
    OverlayRow row;
    for (std::size_t i = 0; i < labels.size(); ++i) {
      if (i > 0) row.text += kGap;
      std::size_t const begin = row.text.size();
      row.text += "[ " + TruncateToWidth(labels[i], labelWidth) + " ]";
      if (i == focused) row.focus = FocusSpan{begin, row.text.size()};
    }
    return row;
  };
  OverlayRow row = build(std::string::npos);
  if (labels.empty() || DisplayWidth(row.text) <= width) return row;
  std::size_t const gaps = kGap.size() * (labels.size() - 1);
  std::size_t const share = width > gaps ? (width - gaps) / labels.size() : 0;
  return build(share > 5 ? share - 4 : 1);
}

}  // namespace

void DialogOverlay::DrawOver(Screen& screen) const {
  auto const width = static_cast<std::size_t>(screen.width);
  auto const height = static_cast<std::size_t>(screen.height);
  if (width == 0 || height == 0) return;
  for (auto& line : screen.lines) line.focusBegin = line.focusEnd = 0;

  std::string const title = SanitizeForTerminal(m_dialog.title);
  std::vector<std::string> labels;
  for (auto const& label : m_dialog.commands) labels.push_back(SanitizeForTerminal(label));
  std::vector<std::string> const lines =
      m_dialog.content.empty() ? std::vector<std::string>{} : SplitDialogLines(m_dialog.content);

  // As wide as its texts need, within the screen and a column free on each side.
  std::size_t const outerLimit = std::min(kMaxWidth, width > kMinWidth ? width - 2 : width);
  std::size_t const innerLimit = outerLimit > 5 ? outerLimit - 4 : 1;
  OverlayRow const buttons = Buttons(labels, m_dialog.focused, innerLimit);
  std::size_t needed = std::max(DisplayWidth(title), DisplayWidth(buttons.text));
  // Measured no further than the box can grow: a line may be megabytes long.
  for (auto const& line : lines) {
    needed = std::max(needed, PrefixBytesWithinWidth(line, innerLimit) < line.size() ? innerLimit : DisplayWidth(line));
  }
  std::size_t const inner = std::clamp(needed, std::min(kMinWidth - 4, innerLimit), innerLimit);

  // One row more than the screen has is enough to know that the text is cut.
  std::vector<std::string> content;
  for (auto const& line : lines) {
    if (content.size() > height) break;
    auto rows = Wrap(line, inner, height + 1 - content.size());
    content.insert(content.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
  }

  // What a short screen gives up first: content lines, the blank lines, the title, the
  // borders; the buttons stay.
  bool showTitle = !title.empty();
  bool showBlanks = true;
  bool showBorders = true;
  auto const fixedRows = [&] {
    std::size_t rows = 1 + (showBorders ? 2 : 0) + (showTitle ? 1 : 0);
    if (showBlanks) rows += (showTitle ? 1 : 0) + (content.empty() ? 0 : 1);
    return rows;
  };
  if (fixedRows() + (content.empty() ? 0 : 1) > height) showBlanks = false;
  if (fixedRows() > height) showTitle = false;
  if (fixedRows() > height) showBorders = false;
  std::size_t const contentRoom = height > fixedRows() ? height - fixedRows() : 0;
  if (content.size() > contentRoom) {
    content.resize(contentRoom);
    if (!content.empty()) content.back() = std::string(kEllipsis);
  }

  std::vector<OverlayRow> rows;
  if (showBorders) rows.push_back(Border(inner));
  if (showTitle) {
    rows.push_back(Boxed(TruncateToWidth(title, inner), inner, {}, true));
    if (showBlanks) rows.push_back(Boxed("", inner));
  }
  for (auto const& line : content) rows.push_back(Boxed(line, inner));
  if (showBlanks && !content.empty()) rows.push_back(Boxed("", inner));
  rows.push_back(Boxed(buttons.text, inner, buttons.focus));
  if (showBorders) rows.push_back(Border(inner));

  std::size_t const outer = inner + 4;
  std::size_t const top = (height - std::min(height, rows.size())) / 2;
  std::size_t const left = (width - std::min(width, outer)) / 2;
  DrawRows(screen, rows, top, left, true, true);
}

void ToastOverlay::DrawOver(Screen& screen) const {
  auto const width = static_cast<std::size_t>(screen.width);
  auto const height = static_cast<std::size_t>(screen.height);
  if (m_toasts.empty() || width == 0 || height == 0) return;
  std::size_t const outerLimit = std::min(kMaxWidth, width);
  std::size_t const innerLimit = outerLimit > 5 ? outerLimit - 4 : 1;

  std::vector<std::vector<std::string>> boxes;
  std::size_t inner = 1;
  for (auto const& texts : m_toasts) {
    std::vector<std::string> lines;
    if (texts.size() == 1) {
      auto rows = Wrap(SanitizeForTerminal(texts[0]), innerLimit);
      lines.push_back(rows[0]);
      if (rows.size() > 1) {
        std::string rest = rows[1];
        for (std::size_t i = 2; i < rows.size(); ++i) rest += " " + rows[i];
        lines.push_back(TruncateToWidth(rest, innerLimit));
      }
    } else {
      for (std::size_t i = 0; i < texts.size() && i < 2; ++i) lines.push_back(TruncateToWidth(texts[i], innerLimit));
    }
    if (lines.empty()) lines.emplace_back();
    for (auto const& line : lines) inner = std::max(inner, DisplayWidth(line));
    boxes.push_back(std::move(lines));
  }
  inner = std::min(inner, innerLimit);

  std::size_t const outer = inner + 4;
  std::size_t const left = width - std::min(width, outer);
  std::size_t top = 0;
  for (auto const& lines : boxes) {
    std::vector<OverlayRow> rows{Border(inner)};
    for (auto const& line : lines) rows.push_back(Boxed(line, inner));
    rows.push_back(Border(inner));
    if (top + rows.size() > height) break;
    DrawRows(screen, rows, top, left, false, false);
    top += rows.size();
  }
}

std::string Renderer::ContentText(ContentControl const& control) {
  auto const content = control.Content();
  if (auto text = try_unbox_value<hstring>(content)) return std::move(*text);
  if (auto* block = get_self<TextBlock>(content)) return block->Text();
  return {};
}

Screen Renderer::Render(UIElement* root, InputLayer& input, std::vector<std::string> const& banners, int width,
                        int height, std::span<Overlay const* const> overlays) const {
  Screen screen;
  screen.width = std::max(width, 0);
  screen.height = std::max(height, 0);
  auto const rows = static_cast<std::size_t>(screen.height);
  auto const columns = static_cast<std::size_t>(screen.width);

  Lines lines;
  for (std::size_t i = 0; i < banners.size() && i < kMaxBannerLines; ++i) {
    Line banner = TextLine("Error: " + SanitizeForTerminal(banners[i]));
    banner.emphasis = true;
    lines.push_back(std::move(banner));
  }

  if (root) {
    auto const focused = input.Focused();
    RenderPass pass(input, focused.get());
    std::vector<Block> blocks;
    pass.Layout(*root, blocks);

    // The lists share what the rest of the page leaves, each at least a row.
    std::size_t fixed = lines.size();
    int listCount = 0;
    for (auto const& block : blocks) {
      fixed += block.lines.size();
      if (block.list) ++listCount;
    }
    int const spare = rows > fixed ? static_cast<int>(rows - fixed) : 0;
    int listIndex = 0;
    for (auto& block : blocks) {
      if (!block.list) {
        lines.insert(lines.end(), std::make_move_iterator(block.lines.begin()),
                     std::make_move_iterator(block.lines.end()));
        continue;
      }
      int const share = spare / listCount + (listIndex < spare % listCount ? 1 : 0);
      ++listIndex;
      Lines drawn = pass.List(*block.list, share);
      lines.insert(lines.end(), std::make_move_iterator(drawn.begin()), std::make_move_iterator(drawn.end()));
    }
  }

  if (lines.size() > rows) lines.resize(rows);
  screen.lines.reserve(lines.size());
  for (auto const& line : lines) screen.lines.push_back(Finish(line, columns));
  for (auto const* overlay : overlays) {
    if (overlay) overlay->DrawOver(screen);
  }
  return screen;
}

}  // namespace winrt::impl
