/*
 * Keeps a command's label, handler and id behind one mutex and returns each by value. The dialog
 * queue fetches the handler through Invoked and runs it after the lock is released, so a handler
 * can read or change its own command without deadlock. The public constructors at the end create
 * the shared implementation object.
 */
#include "UICommand.h"

namespace winrt::impl {

UICommand::UICommand(hstring label, Windows::UI::Popups::UICommandInvokedHandler invoked,
                     Windows::Foundation::IInspectable id)
    : m_label(std::move(label)), m_invoked(std::move(invoked)), m_id(std::move(id)) {}

hstring UICommand::Label() const {
  std::lock_guard lock(m_mutex);
  return m_label;
}

void UICommand::Label(hstring value) {
  std::lock_guard lock(m_mutex);
  m_label = std::move(value);
}

Windows::UI::Popups::UICommandInvokedHandler UICommand::Invoked() const {
  std::lock_guard lock(m_mutex);
  return m_invoked;
}

void UICommand::Invoked(Windows::UI::Popups::UICommandInvokedHandler value) {
  // The old handler goes after the unlock: what it captured may use this command.
  std::unique_lock lock(m_mutex);
  std::swap(m_invoked, value);
  lock.unlock();
}

Windows::Foundation::IInspectable UICommand::Id() const {
  std::lock_guard lock(m_mutex);
  return m_id;
}

void UICommand::Id(Windows::Foundation::IInspectable value) {
  // The old id leaves with the parameter after the unlock, as the old handler does: releasing the
  // last reference may run a destructor that uses this command.
  std::unique_lock lock(m_mutex);
  std::swap(m_id, value);
  lock.unlock();
}

}  // namespace winrt::impl

namespace winrt::Windows::UI::Popups {

UICommand::UICommand() : IUICommand(make_self<impl::UICommand>()) {}

UICommand::UICommand(hstring label, UICommandInvokedHandler const& invoked, Foundation::IInspectable const& id)
    : IUICommand(make_self<impl::UICommand>(std::move(label), invoked, id)) {}

}  // namespace winrt::Windows::UI::Popups
