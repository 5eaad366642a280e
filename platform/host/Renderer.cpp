#include "Renderer.h"

#include <algorithm>
#include <map>
#include <memory>

#include "../foundation/PropertyValue.h"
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

// The line as the host draws it: its pieces joined, the focused ones as one span, cut
// to the width. A focus cut away entirely moves onto the "…" that shows the cut.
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
  if (DisplayWidth(out.text) <= width) return out;
  if (width == 0) return ScreenLine{{}, 0, 0, out.emphasis};
  std::size_t const cut = PrefixBytesWithinWidth(out.text, width - 1);
  out.text.resize(cut);
  out.text += kEllipsis;
  if (sawFocus) {
    if (out.focusBegin >= cut) {
      out.focusBegin = cut;
      out.focusEnd = out.text.size();
    } else {
      out.focusEnd = std::min(out.focusEnd, cut);
    }
  }
  return out;
}

}  // namespace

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
