/*
 * Keeps each item beside its presentation in one vector entry, so inserting, removing or clearing
 * moves or drops both together. ItemCollection forwards to the implementation list after a null
 * check, and the list's own methods check the thread and the bounds. Realize fills the
 * presentation slot through the item template or a plain text block, and AppendVisualChildren
 * hands on the filled slots alone. Templates, click handlers and destructors may call back into
 * the list, so the code copies or moves out what it needs before they run.
 */
#include "ListView.h"
#include "../foundation/Strings.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <string>

#include "../foundation/HresultError.h"
#include "../foundation/PropertyValue.h"
#include "../foundation/UnhandledError.h"
#include "TextBlock.h"

namespace winrt::impl {

namespace {

[[noreturn]] void ThrowBadIndex(std::uint32_t index, std::size_t size) {
  throw hresult_error(E_BOUNDS, "item index " + to_hstring(index) + " is out of range for a list of " +
                                    to_hstring(static_cast<std::int64_t>(size)) + " items");
}

std::shared_ptr<UIElement> MakeText(hstring text) {
  auto block = make_self<TextBlock>();
  block->Text(std::move(text));
  return block;
}

// What a list shows for an item when it has no item template.
hstring DefaultItemText(Windows::Foundation::IInspectable const& item) {
  // A boxed text shows as itself, a boxed 32-bit integer 7 as "7", and an object of another type
  // as "(item)".
  if (auto text = try_unbox_value<hstring>(item)) return *text;
  if (auto number = try_unbox_value<std::int32_t>(item)) return to_hstring(*number);
  return "(item)";
}

}  // namespace

std::uint32_t ItemsControl::ItemCount() const {
  CheckAccess();
  return static_cast<std::uint32_t>(m_items.size());
}

Windows::Foundation::IInspectable ItemsControl::ItemAt(std::uint32_t index) const {
  CheckAccess();
  if (index >= m_items.size()) ThrowBadIndex(index, m_items.size());
  return m_items[index].item;
}

void ItemsControl::AppendItem(Windows::Foundation::IInspectable item) {
  CheckAccess();
  m_items.push_back({std::move(item), nullptr});
}

void ItemsControl::InsertItemAt(std::uint32_t index, Windows::Foundation::IInspectable item) {
  CheckAccess();
  // The position after the last item is allowed here: with 3 items, index 3 appends and index 4
  // throws.
  if (index > m_items.size()) ThrowBadIndex(index, m_items.size());
  m_items.insert(m_items.begin() + index, Entry{std::move(item), nullptr});
}

void ItemsControl::RemoveItemAt(std::uint32_t index) {
  CheckAccess();
  if (index >= m_items.size()) ThrowBadIndex(index, m_items.size());
  // Moved out first: destroying the entry may run code that reaches this list.
  Entry removed = std::move(m_items[index]);
  m_items.erase(m_items.begin() + index);
}

void ItemsControl::ClearItems() {
  CheckAccess();
  // The entries are destroyed at the end of the call, when m_items is already empty, so code run
  // by their destruction finds an empty list.
  auto removed = std::move(m_items);
  m_items.clear();
}

// Stops at the first match from the front, so an item added twice gives the lower index. `index`
// is written only when the result is true.
bool ItemsControl::IndexOfItem(Windows::Foundation::IInspectable const& item, std::uint32_t& index) const {
  CheckAccess();
  auto const found = std::find_if(m_items.begin(), m_items.end(), [&](Entry const& e) { return e.item == item; });
  if (found == m_items.end()) return false;
  index = static_cast<std::uint32_t>(found - m_items.begin());
  return true;
}

std::shared_ptr<DataTemplate> ItemsControl::ItemTemplate() const {
  CheckAccess();
  return m_template;
}

void ItemsControl::ItemTemplate(std::shared_ptr<DataTemplate> value) {
  CheckAccess();
  // Setting the same template again keeps the presentations already made.
  if (value == m_template) return;
  m_template = std::move(value);
  // Presentations made from the old template are stale; they are made again on demand.
  std::vector<std::shared_ptr<UIElement>> stale;
  // Moving a presentation out leaves its slot null, which marks the item as not realized. The old
  // elements are destroyed with `stale`, after the loop, so code run by their destruction cannot
  // disturb the iteration.
  for (auto& entry : m_items) {
    if (entry.presentation) stale.push_back(std::move(entry.presentation));
  }
}

std::shared_ptr<UIElement> ItemsControl::Realize(std::uint32_t index) {
  CheckAccess();
  if (index >= m_items.size()) ThrowBadIndex(index, m_items.size());
  if (m_items[index].presentation) return m_items[index].presentation;

  // LoadContent may run code that removes the item or replaces the template; these copies keep
  // both alive until the call is over.
  auto const item = m_items[index].item;
  auto const itemTemplate = m_template;
  std::shared_ptr<UIElement> presentation;
  if (!itemTemplate) {
    presentation = MakeText(DefaultItemText(item));
  } else {
    try {
      presentation = itemTemplate->LoadContent(item);
      if (!presentation) {
        throw hresult_error(E_POINTER, "the item template made no element for item " + to_hstring(index));
      }
    } catch (...) {
      // One entry that cannot be shown must not take the list down with it.
      ReportUnhandledError(std::current_exception());
      presentation = MakeText("(this item could not be shown)");
    }
  }

  // The template's connections run application code, which may have changed the items.
  if (index < m_items.size() && m_items[index].item == item && !m_items[index].presentation) {
    // If another item has moved to this index meanwhile, the new element still goes to the caller
    // but is not stored, so it cannot show up under the wrong item.
    m_items[index].presentation = presentation;
  }
  return presentation;
}

std::shared_ptr<UIElement> ItemsControl::RealizedAt(std::uint32_t index) const {
  CheckAccess();
  if (index >= m_items.size()) ThrowBadIndex(index, m_items.size());
  return m_items[index].presentation;
}

std::size_t ItemsControl::RealizedCount() const {
  CheckAccess();
  return static_cast<std::size_t>(
      std::count_if(m_items.begin(), m_items.end(), [](Entry const& e) { return e.presentation != nullptr; }));
}

void ItemsControl::AppendVisualChildren(std::vector<std::shared_ptr<UIElement>>& children) const {
  CheckAccess();
  for (auto const& entry : m_items) {
    if (entry.presentation) children.push_back(entry.presentation);
  }
}

bool ListViewBase::IsItemClickEnabled() const {
  CheckAccess();
  return m_itemClickEnabled;
}

void ListViewBase::IsItemClickEnabled(bool value) {
  CheckAccess();
  m_itemClickEnabled = value;
}

event_token ListViewBase::ItemClick(Windows::UI::Xaml::Controls::ItemClickEventHandler handler) {
  CheckAccess();
  return m_itemClick.add(std::move(handler));
}

void ListViewBase::ItemClick(event_token token) {
  CheckAccess();
  m_itemClick.remove(token);
}

void ListViewBase::RaiseItemClick(std::uint32_t index) {
  // ItemAt runs before the enabled test, so a wrong thread or a bad index throws even when item
  // clicks are off.
  auto item = ItemAt(index);
  if (!m_itemClickEnabled) return;
  Windows::Foundation::IInspectable const sender(get_strong_object());
  Windows::UI::Xaml::Controls::ItemClickEventArgs const args(std::move(item));
  m_itemClick(sender, args);
}

}  // namespace winrt::impl

namespace winrt::Windows::UI::Xaml::Controls {

namespace {

// Each ItemCollection method goes through here, so a collection with a null owner throws E_POINTER
// instead of dereferencing null.
impl::ItemsControl& Owner(std::shared_ptr<impl::ItemsControl> const& owner) {
  if (!owner) throw hresult_error(E_POINTER, "the items of a null list were used");
  return *owner;
}

}  // namespace

std::uint32_t ItemCollection::Size() const { return Owner(m_owner).ItemCount(); }

Foundation::IInspectable ItemCollection::GetAt(std::uint32_t index) const { return Owner(m_owner).ItemAt(index); }

void ItemCollection::Append(Foundation::IInspectable const& item) const { Owner(m_owner).AppendItem(item); }

void ItemCollection::InsertAt(std::uint32_t index, Foundation::IInspectable const& item) const {
  Owner(m_owner).InsertItemAt(index, item);
}

void ItemCollection::RemoveAt(std::uint32_t index) const { Owner(m_owner).RemoveItemAt(index); }

void ItemCollection::Clear() const { Owner(m_owner).ClearItems(); }

bool ItemCollection::IndexOf(Foundation::IInspectable const& item, std::uint32_t& index) const {
  return Owner(m_owner).IndexOfItem(item, index);
}

ItemCollection ItemsControl::Items() const {
  auto& owner = self<impl::ItemsControl>();
  // The aliasing constructor shares ownership with the object behind get_abi() but points to its
  // ItemsControl part, so the collection keeps the list alive.
  return ItemCollection(std::shared_ptr<impl::ItemsControl>(get_abi(), &owner));
}

ListView::ListView() : ListViewBase(make_self<impl::ListView>()) {}

}  // namespace winrt::Windows::UI::Xaml::Controls
