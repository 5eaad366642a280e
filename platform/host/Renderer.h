#pragma once
// Renderer: turns the window's element tree into the lines both hosts show. The tree is
// drawn top to bottom: a text block as its lines, an image as its location, a button as
// "[ text ]", a horizontal stack panel on one line, a list as the entries in view. Every
// text is sanitised and every line cut to the width. A list gets the rows the rest of
// the page leaves; only the entries in view are realized, so its length costs nothing.
//
// REQUIRES (all): the UI thread of the tree.

#include <cstddef>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "Screen.h"

namespace winrt::impl {

class UIElement;
class ContentControl;
class InputLayer;

// Something drawn over the laid-out page, in order: a dialog's centred box, the toasts
// stacked in a corner. It may replace lines and mark its own focused span (a dialog's
// command), clearing the page's.
class Overlay {
 public:
  virtual ~Overlay() = default;
  virtual void DrawOver(Screen& screen) const = 0;
};

// A message dialog as drawn: texts as the dialog holds them (the overlay sanitises them).
struct DialogDrawing {
  std::string title;
  std::string content;                // "\r\n" and "\n" break lines
  std::vector<std::string> commands;  // the buttons' labels
  std::size_t focused = 0;
};

// A box in the middle of the screen, over the page: the title (emphasis), the content's
// lines wrapped to the box, and a line of buttons "[ Install ]  [ Close ]" with the
// focused one marked. The page keeps no focus of its own while the box is shown. On a
// screen too small for all of it, content lines go first; the buttons stay.
class DialogOverlay final : public Overlay {
 public:
  static constexpr std::size_t kMaxWidth = 64;  // columns, borders included
  static constexpr std::size_t kMinWidth = 24;

  explicit DialogOverlay(DialogDrawing dialog) : m_dialog(std::move(dialog)) {}
  void DrawOver(Screen& screen) const override;

 private:
  DialogDrawing m_dialog;
};

// Toasts stacked in the top-right corner, newest at the top: each a box of one or two
// lines (its first two texts; a single long text wraps onto a second line). As many as
// fit in the height are drawn.
class ToastOverlay final : public Overlay {
 public:
  static constexpr std::size_t kMaxWidth = 44;  // columns, borders included

  // Each toast's texts, newest first.
  explicit ToastOverlay(std::vector<std::vector<std::string>> toasts) : m_toasts(std::move(toasts)) {}
  void DrawOver(Screen& screen) const override;

 private:
  std::vector<std::vector<std::string>> m_toasts;
};

class Renderer {
 public:
  static constexpr std::size_t kMaxBannerLines = 3;
  // Rows for a list drawn inside another list's entry or a horizontal panel.
  static constexpr int kNestedListRows = 3;

  // Draws the tree under `root` (null: an empty page) with the focus and the lists'
  // state of `input`, and reports each list's viewport back to it. `banners` are
  // unhandled errors' messages, newest first; at most kMaxBannerLines are shown.
  Screen Render(UIElement* root, InputLayer& input, std::vector<std::string> const& banners, int width, int height,
                std::span<Overlay const* const> overlays = {}) const;

  // The text a control shows: its content when that is a boxed string or a text block,
  // else empty.
  static std::string ContentText(ContentControl const& control);
};

}  // namespace winrt::impl
