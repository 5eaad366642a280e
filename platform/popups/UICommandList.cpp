/*
 * Keeps a dialog's commands in button order under one mutex, and records counts and appends when
 * it was given a log. ShowAsync reads the list through Snapshot, which adds no log entry and gives
 * the request its own vector.
 */
#include "UICommandList.h"

#include <algorithm>

#include "../foundation/Strings.h"

namespace winrt::impl {

std::uint32_t UICommandList::Size() const {
  if (m_log) m_log->Record("Commands.Size");
  std::lock_guard lock(m_mutex);
  return static_cast<std::uint32_t>(m_commands.size());
}

Windows::UI::Popups::IUICommand UICommandList::GetAt(std::uint32_t index) const {
  std::lock_guard lock(m_mutex);
  if (index >= m_commands.size()) {
    throw hresult_error(E_BOUNDS, "there is no command " + to_hstring(index) + " in a message dialog with " +
                                      to_hstring(m_commands.size()) + " commands");
  }
  return m_commands[index];
}

void UICommandList::Append(Windows::UI::Popups::IUICommand command) {
  if (!command) throw hresult_error(E_INVALIDARG, "a null command cannot be added to a message dialog");
  std::lock_guard lock(m_mutex);
  // Checked under the same lock as the push, so two threads appending to a list of two cannot both
  // succeed.
  if (m_commands.size() >= kMaxCommands) {
    throw hresult_error(E_INVALIDARG,
                        "a message dialog holds at most three commands; '" + command.Label() + "' would be the fourth");
  }
  // Recorded after both checks, so refused commands leave no entry, and under the lock, so log
  // order matches list order.
  if (m_log) m_log->Record("Commands.Append(" + command.Label() + ")");
  m_commands.push_back(std::move(command));
}

void UICommandList::Clear() {
  // Declared before the lock and therefore destroyed after it, so commands are released with the
  // mutex free.
  std::vector<Windows::UI::Popups::IUICommand> dropped;
  std::lock_guard lock(m_mutex);
  dropped.swap(m_commands);
}

bool UICommandList::IndexOf(Windows::UI::Popups::IUICommand const& command, std::uint32_t& index) const {
  std::lock_guard lock(m_mutex);
  // A command appended twice gives its first position; when none matches, `index` keeps the
  // caller's value.
  auto const it = std::find(m_commands.begin(), m_commands.end(), command);
  if (it == m_commands.end()) return false;
  index = static_cast<std::uint32_t>(it - m_commands.begin());
  return true;
}

std::vector<Windows::UI::Popups::IUICommand> UICommandList::Snapshot() const {
  std::lock_guard lock(m_mutex);
  return m_commands;
}

}  // namespace winrt::impl
