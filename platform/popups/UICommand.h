#pragma once
// IUICommand and UICommand: a command a message dialog offers (its label, what runs when
// it is chosen, an id the application may attach). Commands are agile: every member may
// be used on any thread. When the user chooses a command, its Invoked handler runs on
// the UI thread before the dialog's ShowAsync operation completes with the command.

#include <mutex>

#include "../foundation/Event.h"
#include "../foundation/IInspectable.h"

namespace winrt::Windows::UI::Popups {

class IUICommand;
using UICommandInvokedHandler = delegate<IUICommand const&>;

}  // namespace winrt::Windows::UI::Popups

namespace winrt::impl {

// What every command offers the platform; UICommand is the platform's own.
class UICommandBase : public Object {
 public:
  virtual hstring Label() const = 0;
  virtual Windows::UI::Popups::UICommandInvokedHandler Invoked() const = 0;
  virtual Windows::Foundation::IInspectable Id() const = 0;
};

class UICommand final : public UICommandBase {
 public:
  UICommand() = default;
  UICommand(hstring label, Windows::UI::Popups::UICommandInvokedHandler invoked, Windows::Foundation::IInspectable id);

  hstring Label() const override;
  void Label(hstring value);
  Windows::UI::Popups::UICommandInvokedHandler Invoked() const override;
  void Invoked(Windows::UI::Popups::UICommandInvokedHandler value);
  Windows::Foundation::IInspectable Id() const override;
  void Id(Windows::Foundation::IInspectable value);

 private:
  mutable std::mutex m_mutex;
  hstring m_label;
  Windows::UI::Popups::UICommandInvokedHandler m_invoked;
  Windows::Foundation::IInspectable m_id;
};

}  // namespace winrt::impl

namespace winrt::Windows::UI::Popups {

class IUICommand : public Foundation::IInspectable {
 public:
  using implementation_type = impl::UICommandBase;
  using IInspectable::IInspectable;

  hstring Label() const { return self<impl::UICommandBase>().Label(); }
  UICommandInvokedHandler Invoked() const { return self<impl::UICommandBase>().Invoked(); }
  Foundation::IInspectable Id() const { return self<impl::UICommandBase>().Id(); }
};

class UICommand : public IUICommand {
 public:
  using implementation_type = impl::UICommand;
  using IUICommand::IUICommand;

  // A command with an empty label, no handler and no id.
  UICommand();
  explicit UICommand(hstring label, UICommandInvokedHandler const& invoked = nullptr,
                     Foundation::IInspectable const& id = nullptr);

  using IUICommand::Label;
  void Label(hstring const& value) const { self<impl::UICommand>().Label(value); }
  using IUICommand::Invoked;
  void Invoked(UICommandInvokedHandler const& value) const { self<impl::UICommand>().Invoked(value); }
  using IUICommand::Id;
  void Id(Foundation::IInspectable const& value) const { self<impl::UICommand>().Id(value); }
};

}  // namespace winrt::Windows::UI::Popups
