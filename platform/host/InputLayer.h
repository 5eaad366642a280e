#pragma once
// InputLayer: the focus, the lists' selections and what each key does, the same for
// both hosts. The focus order is: the buttons outside the lists in tree order, then each
// list (its selected entry) followed by the buttons of that entry's presentation. The
// focus starts on the last button outside the lists (the page's load button, which comes
// after its list). Everything is held weakly, so a replaced tree never dangles: an
// element that left the tree loses the focus (to its list, for an entry's button, else
// to the starting place).
//
// While a message dialog is open, it takes every key instead of the page: Tab, Right,
// BackTab and Left move among its commands (wrapping around), Enter chooses the focused
// command, Escape the cancel command.
//
// REQUIRES (all): the UI thread of the elements passed in.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../foundation/Object.h"
#include "Keys.h"

namespace winrt::impl {

class UIElement;
class ItemsControl;
class ListViewBase;
class DialogQueue;

// What is kept for one list between drawings.
struct ListViewState {
  std::uint32_t selected = 0;          // an index into the items while there are any
  std::weak_ptr<Object> selectedItem;  // follows the item when others are inserted or removed
  std::uint32_t firstVisible = 0;      // the first entry in view
  std::uint32_t visibleEntries = 1;    // entries drawn whole last time (a page for PageUp/PageDown)
  int rows = 0;                        // rows the list got last time
};

class InputLayer {
 public:
  // Brings the focus up to date with the tree under `root` (null: no tree).
  void Sync(std::shared_ptr<UIElement> const& root);

  // Moves the focus or the selection, or clicks. What a Click or ItemClick handler
  // raises goes to the unhandled-error route. Left, Right, Escape and Quit do nothing
  // on the page.
  void PressKey(Key key, std::shared_ptr<UIElement> const& root);

  // The key for the open dialog of `dialogs`; false when none is open (the key is the
  // page's). What a command's Invoked handler raises goes to the unhandled-error route.
  bool PressDialogKey(Key key, DialogQueue& dialogs);

  // The focused element (a button or a list) as of the last Sync, or null.
  std::shared_ptr<UIElement> Focused() const;

  // The selected index of `list`, kept within its items (none while it has none).
  std::optional<std::uint32_t> Selection(ItemsControl const& list);
  // The state kept for `list`, made on first use; the reference lives as long as the list.
  ListViewState& StateFor(ItemsControl const& list);
  // What the renderer gave the list: the first entry in view, how many fitted whole, rows.
  void ReportViewport(ItemsControl const& list, std::uint32_t firstVisible, std::uint32_t visibleEntries, int rows);

  // "Button 'Load featured apps'", "ListView entry 3" (zero-based), "Button 'Install' in
  // ListView entry 3", or "nothing", as of the last Sync.
  std::string FocusedDescription() const;

 private:
  struct FocusStop {
    std::shared_ptr<UIElement> element;
    std::shared_ptr<ListViewBase> list;  // the list itself, or the list whose entry holds the button
    bool isList = false;
  };
  struct KeptList {
    std::weak_ptr<Object> list;
    ItemsControl const* address = nullptr;
    ListViewState state;
  };

  std::vector<FocusStop> FocusOrder(std::shared_ptr<UIElement> const& root);
  void MoveSelection(ListViewBase& list, Key key);
  void Select(ItemsControl const& list, std::uint32_t index);

  std::weak_ptr<UIElement> m_focus;
  std::weak_ptr<ListViewBase> m_focusList;  // the list of the focused list or entry button
  bool m_focusIsList = false;
  std::vector<std::unique_ptr<KeptList>> m_lists;  // boxed: references stay valid while more are added
};

}  // namespace winrt::impl
