/*
 * Turns keys into focus moves, selection moves and clicks, working from a flat list of focus stops
 * that is rebuilt from the live tree whenever it is needed. PressKey first runs Sync, which maps
 * the weakly held focus onto the current stops, and then acts on the focused stop. Both the stops
 * and the key handling go through Selection, which repairs a list's remembered index against its
 * present items before returning it. That state is shared with the drawing code, whose
 * ReportViewport supplies the page size that PageUp and PageDown use.
 */
#include "InputLayer.h"
#include "../foundation/Strings.h"

#include <algorithm>
#include <charconv>

#include "../foundation/UnhandledError.h"
#include "../popups/DialogQueue.h"
#include "../xaml/Button.h"
#include "../xaml/ListView.h"
#include "Renderer.h"

namespace winrt::impl {

namespace {

// The buttons under `element` in tree order, and the lists (whose entries are not
// walked: their buttons join the order only through the selected entry).
void CollectStops(std::shared_ptr<UIElement> const& element, std::vector<std::shared_ptr<ButtonBase>>& buttons,
                  std::vector<std::shared_ptr<ListViewBase>>* lists) {
  // A button or a list ends the walk, so elements inside a button's content are never stops of
  // their own. The ListViewBase test must come before the ItemsControl one, which drops a plain
  // items control along with everything in it.
  if (!element) return;
  if (auto button = std::dynamic_pointer_cast<ButtonBase>(element)) {
    buttons.push_back(std::move(button));
    return;
  }
  if (auto list = std::dynamic_pointer_cast<ListViewBase>(element)) {
    if (lists) lists->push_back(std::move(list));
    return;
  }
  if (dynamic_cast<ItemsControl const*>(element.get())) return;
  std::vector<std::shared_ptr<UIElement>> children;
  element->AppendVisualChildren(children);
  for (auto const& child : children) CollectStops(child, buttons, lists);
}

std::string DescribeButton(ButtonBase const& button) {
  auto const text = Renderer::ContentText(button);
  if (!text.empty()) return "Button '" + text + "'";
  auto const name = button.Name();
  if (!name.empty()) return "Button named '" + name + "'";
  return "Button";
}

}  // namespace

std::vector<InputLayer::FocusStop> InputLayer::FocusOrder(std::shared_ptr<UIElement> const& root) {
  std::vector<std::shared_ptr<ButtonBase>> buttons;
  std::vector<std::shared_ptr<ListViewBase>> lists;
  CollectStops(root, buttons, &lists);

  std::vector<FocusStop> order;
  for (auto& button : buttons) order.push_back({std::move(button), nullptr, false});
  for (auto& list : lists) {
    // The list gets its stop before its selection is looked at, so an empty list can still hold
    // the focus.
    order.push_back({list, list, true});
    auto const selected = Selection(*list);
    if (!selected) continue;
    // The selected entry is in view (or about to be), so realizing it costs nothing extra.
    std::vector<std::shared_ptr<ButtonBase>> entryButtons;
    // Passing null for the lists means a list nested in an entry adds no stop, and neither do its
    // buttons.
    CollectStops(list->Realize(*selected), entryButtons, nullptr);
    for (auto& button : entryButtons) order.push_back({std::move(button), list, false});
  }
  return order;
}

void InputLayer::Sync(std::shared_ptr<UIElement> const& root) {
  std::erase_if(m_lists, [](auto const& kept) { return kept->list.expired(); });
  auto const order = FocusOrder(root);
  auto const focused = m_focus.lock();
  auto const at = [&](std::shared_ptr<UIElement> const& element) {
    return std::find_if(order.begin(), order.end(), [&](FocusStop const& stop) { return stop.element == element; });
  };
  auto found = focused ? at(focused) : order.end();
  // m_focusList is held apart from m_focus, so this works even when the entry's button has already
  // been destroyed. For a button outside the lists it is null and the search goes on below.
  if (found == order.end() && !m_focusIsList) {
    // An entry's button whose entry is no longer the selected one hands the focus to its list.
    if (auto const list = m_focusList.lock()) found = at(list);
  }
  if (found == order.end()) {
    auto const lastButton = std::find_if(order.rbegin(), order.rend(), [](FocusStop const& s) { return !s.list; });
    if (lastButton != order.rend()) {
      // base() of a reverse iterator points one past the element it denotes, so std::prev steps
      // back to that button. With no button outside the lists, the first stop is taken, which is
      // then a list.
      found = std::prev(lastButton.base());
    } else if (!order.empty()) {
      found = order.begin();
    }
  }
  if (found == order.end()) {
    m_focus.reset();
    m_focusList.reset();
    m_focusIsList = false;
    return;
  }
  m_focus = found->element;
  m_focusList = found->list;
  m_focusIsList = found->isList;
}

void InputLayer::PressKey(Key key, std::shared_ptr<UIElement> const& root) {
  Sync(root);
  // This owning pointer keeps the element alive while its click handler runs, even if the handler
  // takes it out of the tree.
  auto const focused = m_focus.lock();
  if (!focused) return;
  switch (key) {
    case Key::Tab:
    case Key::BackTab: {
      auto const order = FocusOrder(root);
      auto const it =
          std::find_if(order.begin(), order.end(), [&](FocusStop const& stop) { return stop.element == focused; });
      if (it == order.end()) return;
      auto const size = static_cast<std::ptrdiff_t>(order.size());
      auto index = it - order.begin();
      // Adding size before the remainder keeps BackTab from going negative: with 3 stops, index 0
      // gives (0 + 3 - 1) % 3 = 2, the last one.
      index = key == Key::Tab ? (index + 1) % size : (index + size - 1) % size;
      auto const& next = order[static_cast<std::size_t>(index)];
      m_focus = next.element;
      m_focusList = next.list;
      m_focusIsList = next.isList;
      return;
    }
    case Key::Up:
    case Key::Down:
    case Key::PageUp:
    case Key::PageDown:
    case Key::Home:
    case Key::End:
      // The cast holds because m_focusIsList is set only together with a stop whose element is a
      // list.
      if (m_focusIsList) MoveSelection(static_cast<ListViewBase&>(*focused), key);
      return;
    case Key::Enter:
      if (m_focusIsList) {
        auto& list = static_cast<ListViewBase&>(*focused);
        if (auto const selected = Selection(list)) InvokeGuarded([&] { list.RaiseItemClick(*selected); });
      } else if (auto* button = dynamic_cast<ButtonBase*>(focused.get())) {
        InvokeGuarded([&] { button->RaiseClick(); });
      }
      return;
    case Key::Left:
    case Key::Right:
    case Key::Escape:  // the open dialog's
    case Key::Quit:    // the host's
      return;
  }
}

bool InputLayer::PressDialogKey(Key key, DialogQueue& dialogs) {
  switch (key) {
    case Key::Tab:
    case Key::Right:
      return dialogs.MoveFocus(1);
    case Key::BackTab:
    case Key::Left:
      return dialogs.MoveFocus(-1);
    case Key::Enter:
      return dialogs.ChooseFocused();
    case Key::Escape:
      return dialogs.ChooseCancel();
    case Key::Up:
    case Key::Down:
    case Key::PageUp:
    case Key::PageDown:
    case Key::Home:
    case Key::End:
    case Key::Quit:
      return dialogs.Open().has_value();  // taken, so that nothing reaches the page
  }
  return false;
}

void InputLayer::MoveSelection(ListViewBase& list, Key key) {
  auto const selected = Selection(list);
  if (!selected) return;
  // Cannot wrap below zero: Selection returned a value, so the list has at least one item.
  std::uint32_t const last = list.ItemCount() - 1;
  std::uint32_t const page = std::max<std::uint32_t>(StateFor(list).visibleEntries, 1);
  std::uint32_t index = *selected;
  switch (key) {
    case Key::Up:
      index = index > 0 ? index - 1 : 0;
      break;
    case Key::Down:
      index = index < last ? index + 1 : last;
      break;
    case Key::PageUp:
      index = index > page ? index - page : 0;
      break;
    case Key::PageDown:
      // Compares the distance left instead of index + page, which could overflow. With last 9,
      // index 7 and page 5, the distance 2 is not above 5, so the selection lands on 9.
      index = last - index > page ? index + page : last;
      break;
    case Key::Home:
      index = 0;
      break;
    case Key::End:
      index = last;
      break;
    default:
      return;
  }
  Select(list, index);
}

ListViewState& InputLayer::StateFor(ItemsControl const& list) {
  for (auto const& kept : m_lists) {
    // The address alone is not enough, since a new list may be allocated where a destroyed one
    // was; the expired check keeps it from inheriting the old state.
    if (kept->address == &list && !kept->list.expired()) return kept->state;
  }
  m_lists.push_back(std::make_unique<KeptList>(KeptList{list.get_weak_object(), &list, {}}));
  return m_lists.back()->state;
}

std::optional<std::uint32_t> InputLayer::Selection(ItemsControl const& list) {
  auto& state = StateFor(list);
  std::uint32_t const count = list.ItemCount();
  // An emptied list forgets its selection and scroll position, so refilling it starts at entry 0.
  // Only the row count survives, as it describes the screen space and not the items.
  if (count == 0) {
    int const rows = state.rows;
    state = ListViewState{};
    state.rows = rows;
    return std::nullopt;
  }
  auto const remembered = state.selectedItem.lock();
  // The count test guards ItemAt against an index past the end. If B is selected at 1 in A, B, C
  // and X is inserted in front, ItemAt(1) is A, so the search below moves the selection to 2. An
  // item still at its index is not searched for, so a duplicate earlier in the list cannot pull
  // the selection away.
  bool const inPlace = remembered && state.selected < count && list.ItemAt(state.selected).get_abi() == remembered;
  if (!inPlace) {
    std::uint32_t moved = 0;
    if (remembered && list.IndexOfItem(Windows::Foundation::IInspectable(remembered), moved)) {
      state.selected = moved;
    } else {
      // The selected item left the list: the selection stays where it was, within the items.
      state.selected = std::min(state.selected, count - 1);
    }
    state.selectedItem = list.ItemAt(state.selected).get_abi();
  }
  return state.selected;
}

// The index must be below the item count. Index and item are stored together, so that the next
// Selection call finds the item in place and keeps the choice.
void InputLayer::Select(ItemsControl const& list, std::uint32_t index) {
  auto& state = StateFor(list);
  state.selected = index;
  state.selectedItem = list.ItemAt(index).get_abi();
}

void InputLayer::ReportViewport(ItemsControl const& list, std::uint32_t firstVisible, std::uint32_t visibleEntries,
                                int rows) {
  auto& state = StateFor(list);
  state.firstVisible = firstVisible;
  state.visibleEntries = visibleEntries;
  state.rows = rows;
}

std::shared_ptr<UIElement> InputLayer::Focused() const { return m_focus.lock(); }

std::string InputLayer::FocusedDescription() const {
  auto const focused = m_focus.lock();
  if (!focused) return "nothing";
  auto const list = m_focusList.lock();
  std::string entry;
  if (list) {
    if (list->ItemCount() == 0) {
      entry = "ListView (no entries)";
    } else {
      std::uint32_t selected = 0;
      // Reads the kept states directly because StateFor may add one, which a const method cannot
      // do. A list without a state is described as being at entry 0.
      for (auto const& kept : m_lists) {
        if (kept->address == list.get() && !kept->list.expired()) selected = kept->state.selected;
      }
      entry = "ListView entry " + to_hstring(selected);
    }
  }
  if (m_focusIsList) return entry;
  auto const* button = dynamic_cast<ButtonBase const*>(focused.get());
  std::string text = button ? DescribeButton(*button) : "element";
  if (list) text += " in " + entry;
  return text;
}

}  // namespace winrt::impl
