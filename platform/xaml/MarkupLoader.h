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
// item, once that item's presentation is complete. Event attributes only mark a point:
// subscribing is Connect's work. A component that is no IComponentConnector gets no calls;
// what Connect raises leaves LoadComponent (or the template's LoadContent). An item
// template holds its page weakly: once the page is gone it still builds, but connects
// nothing. Each item template is a namescope of its own (its x:Names may repeat the page's).
//
// {Binding name} is allowed inside item templates only and binds through the item's
// IBindingSource. Attributes and elements of namespaces listed in the root's mc:Ignorable
// are skipped. The whole file is checked before anything is built, so malformed markup, an
// unknown element or attribute, or a bad value fails with E_XAMLPARSEFAILED, "file:line:
// problem", having made no element and no Connect call; a missing file fails with
// E_FILE_NOT_FOUND.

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
