#pragma once
// ItemsControl, ListViewBase and ListView. Items are any objects (the application's
// records). Like the real platform's list, a list creates an item's presentation from
// its item template only when the item first comes into view (Realize), so a list of a
// million items costs nothing until it is scrolled. A presentation is kept while its
// item stays in the list; clearing or removing items drops theirs.
//
// ItemClick runs on the UI thread with the clicked item, when IsItemClickEnabled.

#include <cstdint>
#include <memory>
#include <vector>

#include "../foundation/Event.h"
#include "Button.h"
#include "DataTemplate.h"

namespace winrt::Windows::UI::Xaml::Controls {

class ItemClickEventArgs {
 public:
  ItemClickEventArgs() = default;
  explicit ItemClickEventArgs(Foundation::IInspectable clickedItem) : m_clickedItem(std::move(clickedItem)) {}
  Foundation::IInspectable ClickedItem() const { return m_clickedItem; }

 private:
  Foundation::IInspectable m_clickedItem;
};

using ItemClickEventHandler = delegate<Foundation::IInspectable const&, ItemClickEventArgs const&>;

}  // namespace winrt::Windows::UI::Xaml::Controls

namespace winrt::impl {

class ItemsControl : public Control {
 public:
  // The items. REQUIRES (all): the UI thread.
  std::uint32_t ItemCount() const;
  Windows::Foundation::IInspectable ItemAt(std::uint32_t index) const;  // E_BOUNDS
  void AppendItem(Windows::Foundation::IInspectable item);
  void InsertItemAt(std::uint32_t index, Windows::Foundation::IInspectable item);  // E_BOUNDS
  void RemoveItemAt(std::uint32_t index);                                          // E_BOUNDS
  void ClearItems();
  // The index of an item by identity, or false.
  bool IndexOfItem(Windows::Foundation::IInspectable const& item, std::uint32_t& index) const;

  std::shared_ptr<DataTemplate> ItemTemplate() const;
  void ItemTemplate(std::shared_ptr<DataTemplate> value);

  // The presentation of item `index`, made from the item template on first use (a
  // text block with a placeholder text without one). What the template's connections
  // raise goes to the unhandled-error route; the presentation is still made.
  // REQUIRES: the UI thread; index < ItemCount() (E_BOUNDS).
  std::shared_ptr<UIElement> Realize(std::uint32_t index);
  // The presentation already made for item `index`, or null.
  std::shared_ptr<UIElement> RealizedAt(std::uint32_t index) const;
  std::size_t RealizedCount() const;

  // Only the presentations made so far; the host realizes what it shows.
  void AppendVisualChildren(std::vector<std::shared_ptr<UIElement>>& children) const override;

 private:
  struct Entry {
    Windows::Foundation::IInspectable item;
    std::shared_ptr<UIElement> presentation;
  };
  std::vector<Entry> m_items;
  std::shared_ptr<DataTemplate> m_template;
};

class ListViewBase : public ItemsControl {
 public:
  bool IsItemClickEnabled() const;
  void IsItemClickEnabled(bool value);

  event_token ItemClick(Windows::UI::Xaml::Controls::ItemClickEventHandler handler);
  void ItemClick(event_token token);

  // Runs the ItemClick handlers for item `index`, with this list as sender, when item
  // clicks are enabled; nothing otherwise. What a handler raises leaves this call.
  // REQUIRES: the UI thread.
  void RaiseItemClick(std::uint32_t index);

 private:
  bool m_itemClickEnabled = false;
  event<Windows::UI::Xaml::Controls::ItemClickEventHandler> m_itemClick;
};

class ListView final : public ListViewBase {};

}  // namespace winrt::impl

namespace winrt::Windows::UI::Xaml::Controls {

// The items of a list, in the platform's collection shape.
class ItemCollection {
 public:
  explicit ItemCollection(std::shared_ptr<impl::ItemsControl> owner) : m_owner(std::move(owner)) {}
  std::uint32_t Size() const;
  Foundation::IInspectable GetAt(std::uint32_t index) const;
  void Append(Foundation::IInspectable const& item) const;
  void InsertAt(std::uint32_t index, Foundation::IInspectable const& item) const;
  void RemoveAt(std::uint32_t index) const;
  void Clear() const;
  bool IndexOf(Foundation::IInspectable const& item, std::uint32_t& index) const;

 private:
  std::shared_ptr<impl::ItemsControl> m_owner;
};

class ItemsControl : public Control {
 public:
  using implementation_type = impl::ItemsControl;
  using Control::Control;
  ItemCollection Items() const;
};

class ListViewBase : public ItemsControl {
 public:
  using implementation_type = impl::ListViewBase;
  using ItemsControl::ItemsControl;
  bool IsItemClickEnabled() const { return self<impl::ListViewBase>().IsItemClickEnabled(); }
  void IsItemClickEnabled(bool value) const { self<impl::ListViewBase>().IsItemClickEnabled(value); }
  event_token ItemClick(ItemClickEventHandler const& handler) const {
    return self<impl::ListViewBase>().ItemClick(handler);
  }
  void ItemClick(event_token token) const { self<impl::ListViewBase>().ItemClick(token); }
};

class ListView : public ListViewBase {
 public:
  using implementation_type = impl::ListView;
  using ListViewBase::ListViewBase;
  ListView();
};

}  // namespace winrt::Windows::UI::Xaml::Controls
