#pragma once
// The commands of a message dialog, in the order their buttons show: a list of at most
// three. Appending a fourth fails with E_INVALIDARG; a null command cannot be added.
// Safe from any thread, like the dialog that holds it.

#include <cstdint>
#include <mutex>
#include <vector>

#include "DialogCallLog.h"
#include "UICommand.h"

namespace winrt::impl {

class UICommandList final : public Object {
 public:
  static constexpr std::uint32_t kMaxCommands = 3;

  UICommandList() = default;
  // Appends and counts are recorded in the log of the dialog that owns the list.
  explicit UICommandList(std::shared_ptr<DialogCallLog> log) : m_log(std::move(log)) {}

  std::uint32_t Size() const;
  Windows::UI::Popups::IUICommand GetAt(std::uint32_t index) const;  // E_BOUNDS
  void Append(Windows::UI::Popups::IUICommand command);
  void Clear();
  // The index of `command` by identity, or false.
  bool IndexOf(Windows::UI::Popups::IUICommand const& command, std::uint32_t& index) const;

  std::vector<Windows::UI::Popups::IUICommand> Snapshot() const;

 private:
  mutable std::mutex m_mutex;
  std::vector<Windows::UI::Popups::IUICommand> m_commands;
  std::shared_ptr<DialogCallLog> m_log;
};

}  // namespace winrt::impl

namespace winrt::Windows::UI::Popups {

class UICommandList : public Foundation::IInspectable {
 public:
  using implementation_type = impl::UICommandList;
  using IInspectable::IInspectable;

  std::uint32_t Size() const { return self<impl::UICommandList>().Size(); }
  IUICommand GetAt(std::uint32_t index) const { return self<impl::UICommandList>().GetAt(index); }
  void Append(IUICommand const& command) const { self<impl::UICommandList>().Append(command); }
  void Clear() const { self<impl::UICommandList>().Clear(); }
  bool IndexOf(IUICommand const& command, std::uint32_t& index) const {
    return self<impl::UICommandList>().IndexOf(command, index);
  }
};

}  // namespace winrt::Windows::UI::Popups
