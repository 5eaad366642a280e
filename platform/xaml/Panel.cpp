/*
 * A panel's child list and its public handles work together here. Calls on a UIElementCollection
 * pass through Owner, which rejects a null panel, and then reach impl::Panel, which calls
 * CheckAccess before it reads or changes the list. Failures are raised as hresult_error before the
 * list is altered.
 */
#include "Panel.h"
#include "../foundation/Strings.h"

#include <charconv>
#include <string>

#include "../foundation/HresultError.h"

namespace winrt::impl {

void Panel::AppendChild(std::shared_ptr<UIElement> child) {
  CheckAccess();
  if (!child) throw hresult_error(E_POINTER, "a null element cannot be added to a panel's children");
  // A panel inside itself would be drawn forever and never freed.
  if (child.get() == this) throw hresult_error(E_INVALIDARG, "a panel cannot be one of its own children");
  m_children.push_back(std::move(child));
}

std::vector<std::shared_ptr<UIElement>> Panel::Children() const {
  CheckAccess();
  // The caller gets a copy of the list, so later appends or a clear do not disturb a loop over it.
  // The copy shares ownership of the elements.
  return m_children;
}

void Panel::ClearChildren() {
  CheckAccess();
  m_children.clear();
}

void Panel::AppendVisualChildren(std::vector<std::shared_ptr<UIElement>>& children) const {
  CheckAccess();
  // Children go after whatever the caller's vector already holds, in the order they were appended.
  children.insert(children.end(), m_children.begin(), m_children.end());
}

PanelOrientation StackPanel::Orientation() const {
  CheckAccess();
  return m_orientation;
}

void StackPanel::Orientation(PanelOrientation value) {
  CheckAccess();
  m_orientation = value;
}

}  // namespace winrt::impl

namespace winrt::Windows::UI::Xaml::Controls {

namespace {

impl::Panel& Owner(std::shared_ptr<impl::Panel> const& panel) {
  if (!panel) throw hresult_error(E_POINTER, "the children of a null panel were used");
  return *panel;
}

}  // namespace

void UIElementCollection::Append(UIElement const& element) const {
  auto& panel = Owner(m_panel);
  // Null is tested before the cast, because the cast gives null for a wrong type as well and the
  // two cases raise different errors.
  if (!element) throw hresult_error(E_POINTER, "a null element cannot be added to a panel's children");
  auto child = std::dynamic_pointer_cast<impl::UIElement>(element.get_abi());
  if (!child) throw hresult_error(E_NOINTERFACE, "only UI elements can be added to a panel's children");
  panel.AppendChild(std::move(child));
}

std::uint32_t UIElementCollection::Size() const { return static_cast<std::uint32_t>(Owner(m_panel).Children().size()); }

UIElement UIElementCollection::GetAt(std::uint32_t index) const {
  auto children = Owner(m_panel).Children();
  // Valid indexes run from 0 to size - 1: with 2 children, index 2 raises E_BOUNDS.
  if (index >= children.size()) {
    throw hresult_error(E_BOUNDS, "child index " + to_hstring(index) + " is out of range for a panel of " +
                                      to_hstring(children.size()) + " children");
  }
  // Moving is fine because children is a local copy; the panel's own list keeps its pointer.
  return UIElement(std::move(children[index]));
}

void UIElementCollection::Clear() const { Owner(m_panel).ClearChildren(); }

UIElementCollection Panel::Children() const {
  auto& panel = self<impl::Panel>();
  // This shared_ptr points at the impl panel but shares the ownership count of the handle's
  // object, so the collection keeps the panel alive even after the handle is gone.
  return UIElementCollection(std::shared_ptr<impl::Panel>(get_abi(), &panel));
}

StackPanel::StackPanel() : Panel(make_self<impl::StackPanel>()) {}

Controls::Orientation StackPanel::Orientation() const {
  // The two enums are matched by name, not cast, so their numeric values need not agree.
  return self<impl::StackPanel>().Orientation() == impl::PanelOrientation::Horizontal
             ? Controls::Orientation::Horizontal
             : Controls::Orientation::Vertical;
}

void StackPanel::Orientation(Controls::Orientation value) const {
  // Any value other than Horizontal is stored as Vertical.
  self<impl::StackPanel>().Orientation(value == Controls::Orientation::Horizontal ? impl::PanelOrientation::Horizontal
                                                                                  : impl::PanelOrientation::Vertical);
}

Grid::Grid() : Panel(make_self<impl::Grid>()) {}

}  // namespace winrt::Windows::UI::Xaml::Controls
