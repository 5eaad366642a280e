#pragma once
// The keys the platform's input layer understands; each host maps its own to these.

namespace winrt::impl {

enum class Key { Tab, BackTab, Up, Down, Left, Right, PageUp, PageDown, Home, End, Enter, Escape, Quit };

}  // namespace winrt::impl
