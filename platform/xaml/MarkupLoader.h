#pragma once
// The markup loader: reads a page's markup file and builds its element tree as the
// content of the component (the page object that <Page x:Class="..."> stands for).
//
// Connection points are the elements that have an x:Name or an event attribute (Click,
// ItemClick). They are numbered from 1: first those outside item templates, in document
// order, then those inside item templates, in document order. For each point outside a
// template, the loader calls the component's Connect(id, element) as it creates the
// element (after its attributes are applied, before its children are built); for points
// inside a template, Connect is called each time the template is instantiated for an
// item. Event attributes only mark a point: subscribing is Connect's work.
//
// {Binding name} is allowed inside item templates only and binds through the item's
// IBindingSource. Malformed markup, an unknown element or attribute, a bad value or a
// missing file fails with an hresult_error whose message names the file and line.

#include <filesystem>
#include <memory>

#include "../foundation/IInspectable.h"

namespace winrt::impl {

class MarkupLoader {
 public:
  // REQUIRES: the UI thread. `component` is a Page (or UserControl); it becomes the root.
  static void LoadComponent(Windows::Foundation::IInspectable const& component, std::filesystem::path const& file);
};

}  // namespace winrt::impl
