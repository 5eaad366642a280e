#pragma once
// MessageDialog: a dialog with a title, a text and up to three commands. Every member may
// be used on any thread except ShowAsync, which works on the UI thread only and fails
// elsewhere with RPC_E_WRONG_THREAD. ShowAsync takes the dialog as it is at that moment
// and queues it on the UI thread's dialogs: it opens when the dialogs before it have
// closed, and its operation completes on the UI thread with the command the user chose,
// after that command's Invoked handler has run. A dialog without commands gets the
// platform's own "Close" command, and completes with it. Enter chooses the focused
// command (at first the default one), Escape the cancel command (none when
// CancelCommandIndex names no command). Dialogs still open when the application ends
// complete as Canceled.

#include <cstdint>
#include <mutex>

#include "../foundation/AsyncInfo.h"
#include "DialogCallLog.h"
#include "MessageDialogOptions.h"
#include "UICommand.h"
#include "UICommandList.h"

namespace winrt::impl {

class MessageDialog final : public Object {
 public:
  static constexpr std::uint32_t kNoCommand = 0xFFFFFFFF;

  MessageDialog(hstring content, hstring title);

  hstring Content() const;
  void Content(hstring value);
  hstring Title() const;
  void Title(hstring value);
  std::shared_ptr<UICommandList> const& Commands() const noexcept { return m_commands; }
  std::uint32_t DefaultCommandIndex() const;
  void DefaultCommandIndex(std::uint32_t value);
  std::uint32_t CancelCommandIndex() const;
  void CancelCommandIndex(std::uint32_t value);
  Windows::UI::Popups::MessageDialogOptions Options() const;
  void Options(Windows::UI::Popups::MessageDialogOptions value);

  // REQUIRES: the UI thread (RPC_E_WRONG_THREAD, thrown here, elsewhere).
  Windows::Foundation::IAsyncOperation<Windows::UI::Popups::IUICommand> ShowAsync();

 private:
  mutable std::mutex m_mutex;
  hstring m_content;
  hstring m_title;
  std::shared_ptr<DialogCallLog> m_calls = std::make_shared<DialogCallLog>();
  std::shared_ptr<UICommandList> m_commands = make_self<UICommandList>(m_calls);
  std::uint32_t m_defaultCommandIndex = 0;
  std::uint32_t m_cancelCommandIndex = kNoCommand;
  Windows::UI::Popups::MessageDialogOptions m_options = Windows::UI::Popups::MessageDialogOptions::None;
};

}  // namespace winrt::impl

namespace winrt::Windows::UI::Popups {

class MessageDialog : public Foundation::IInspectable {
 public:
  using implementation_type = impl::MessageDialog;
  using IInspectable::IInspectable;

  explicit MessageDialog(hstring content);
  MessageDialog(hstring content, hstring title);

  hstring Content() const { return self<impl::MessageDialog>().Content(); }
  void Content(hstring const& value) const { self<impl::MessageDialog>().Content(value); }
  hstring Title() const { return self<impl::MessageDialog>().Title(); }
  void Title(hstring const& value) const { self<impl::MessageDialog>().Title(value); }
  UICommandList Commands() const { return UICommandList(self<impl::MessageDialog>().Commands()); }
  std::uint32_t DefaultCommandIndex() const { return self<impl::MessageDialog>().DefaultCommandIndex(); }
  void DefaultCommandIndex(std::uint32_t value) const { self<impl::MessageDialog>().DefaultCommandIndex(value); }
  std::uint32_t CancelCommandIndex() const { return self<impl::MessageDialog>().CancelCommandIndex(); }
  void CancelCommandIndex(std::uint32_t value) const { self<impl::MessageDialog>().CancelCommandIndex(value); }
  MessageDialogOptions Options() const { return self<impl::MessageDialog>().Options(); }
  void Options(MessageDialogOptions value) const { self<impl::MessageDialog>().Options(value); }

  Foundation::IAsyncOperation<IUICommand> ShowAsync() const { return self<impl::MessageDialog>().ShowAsync(); }
};

}  // namespace winrt::Windows::UI::Popups
