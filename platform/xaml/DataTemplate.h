#pragma once
// DataTemplate: the markup of an item's presentation, instantiated once per item by
// the list that shows it. The markup loader makes it; LoadContent builds a new element
// tree, binds {Binding name} to the item, and reports each connection point inside the
// template to the connector (the page) that loaded the markup.

#include <functional>
#include <memory>
#include <vector>

#include "DependencyObject.h"

namespace winrt::impl {

class IComponentConnector;

class DataTemplate final : public DependencyObject {
 public:
  // Builds one presentation for `item`. The factory is the markup loader's.
  using Factory = std::function<std::shared_ptr<UIElement>(Windows::Foundation::IInspectable const& item)>;

  explicit DataTemplate(Factory factory);
  std::shared_ptr<UIElement> LoadContent(Windows::Foundation::IInspectable const& item) const;

 private:
  Factory m_factory;
};

}  // namespace winrt::impl

namespace winrt::Windows::UI::Xaml {

class DataTemplate : public DependencyObject {
 public:
  using implementation_type = impl::DataTemplate;
  using DependencyObject::DependencyObject;
};

}  // namespace winrt::Windows::UI::Xaml
