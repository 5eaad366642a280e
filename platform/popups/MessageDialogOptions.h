#pragma once
// How a message dialog takes input. The stand-in keeps the value but shows every dialog
// at once: there is no delay before it takes keys.

#include <cstdint>

namespace winrt::Windows::UI::Popups {

enum class MessageDialogOptions : std::uint32_t { None = 0, AcceptUserInputAfterDelay = 1 };

}  // namespace winrt::Windows::UI::Popups
