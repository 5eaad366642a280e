/*
 * Two layers are declared: impl classes that own the child list and the orientation, and handle
 * classes that forward to them. Children() on a handle returns a UIElementCollection that refers
 * to the same impl panel, so changes made through it act on the panel itself.
 */
#pragma once
// Panels: StackPanel (children one after the other, vertical or horizontal) and Grid
// (drawn as a vertical stack of its children in the terminal).

#include <vector>

#include "FrameworkElement.h"

namespace winrt::impl {

class Panel : public FrameworkElement {
 public:
  void AppendChild(std::shared_ptr<UIElement> child);
  std::vector<std::shared_ptr<UIElement>> Children() const;
  void ClearChildren();
  void AppendVisualChildren(std::vector<std::shared_ptr<UIElement>>& children) const override;

 private:
  // Kept in append order and free of null entries, since AppendChild is the only way in and
  // refuses null.
  std::vector<std::shared_ptr<UIElement>> m_children;
};

enum class PanelOrientation { Vertical, Horizontal };

class StackPanel final : public Panel {
 public:
  PanelOrientation Orientation() const;
  void Orientation(PanelOrientation value);

 private:
  PanelOrientation m_orientation = PanelOrientation::Vertical;
};

class Grid final : public Panel {};

}  // namespace winrt::impl

namespace winrt::Windows::UI::Xaml::Controls {

enum class Orientation { Vertical = 0, Horizontal = 1 };

class UIElementCollection {
 public:
  // A null panel is accepted here and raises E_POINTER only when a member is used.
  explicit UIElementCollection(std::shared_ptr<impl::Panel> panel) : m_panel(std::move(panel)) {}
  void Append(UIElement const& element) const;
  std::uint32_t Size() const;
  UIElement GetAt(std::uint32_t index) const;  // E_BOUNDS past the end
  void Clear() const;

 private:
  // A strong reference: the panel lives at least as long as this collection.
  std::shared_ptr<impl::Panel> m_panel;
};

class Panel : public FrameworkElement {
 public:
  using implementation_type = impl::Panel;
  using FrameworkElement::FrameworkElement;
  UIElementCollection Children() const;
};

class StackPanel : public Panel {
 public:
  using implementation_type = impl::StackPanel;
  using Panel::Panel;
  // Inherited constructors do not include the default one, so it is declared separately; it
  // creates a new panel.
  StackPanel();
  Controls::Orientation Orientation() const;
  void Orientation(Controls::Orientation value) const;
};

class Grid : public Panel {
 public:
  using implementation_type = impl::Grid;
  using Panel::Panel;
  Grid();
};

}  // namespace winrt::Windows::UI::Xaml::Controls
