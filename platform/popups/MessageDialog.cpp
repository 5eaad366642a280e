/*
 * Holds a dialog's state while an application builds it, and copies that state into a request for
 * the calling UI thread's DialogQueue when it is shown. The text, index and option fields share
 * one mutex; the command list and the call log lock themselves. The constructor and the index and
 * option setters write to the log, the text setters do not. Later changes to the fields or the
 * list do not reach a queued request, though its command objects stay shared.
 */
#include "MessageDialog.h"

#include "../foundation/Strings.h"
#include "DialogQueue.h"

namespace winrt::impl {

MessageDialog::MessageDialog(hstring content, hstring title)
    : m_content(std::move(content)), m_title(std::move(title)) {
  m_calls->Record("MessageDialog(content, title)");
}

hstring MessageDialog::Content() const {
  std::lock_guard lock(m_mutex);
  return m_content;
}

void MessageDialog::Content(hstring value) {
  std::lock_guard lock(m_mutex);
  m_content = std::move(value);
}

hstring MessageDialog::Title() const {
  std::lock_guard lock(m_mutex);
  return m_title;
}

void MessageDialog::Title(hstring value) {
  std::lock_guard lock(m_mutex);
  m_title = std::move(value);
}

std::uint32_t MessageDialog::DefaultCommandIndex() const {
  std::lock_guard lock(m_mutex);
  return m_defaultCommandIndex;
}

void MessageDialog::DefaultCommandIndex(std::uint32_t value) {
  // The index is stored unchecked, since commands may be appended later. The queue falls back to
  // the first button: 5 with two commands starts the focus at 0.
  m_calls->Record("DefaultCommandIndex=" + to_hstring(value));
  std::lock_guard lock(m_mutex);
  m_defaultCommandIndex = value;
}

std::uint32_t MessageDialog::CancelCommandIndex() const {
  std::lock_guard lock(m_mutex);
  return m_cancelCommandIndex;
}

void MessageDialog::CancelCommandIndex(std::uint32_t value) {
  m_calls->Record("CancelCommandIndex=" + to_hstring(value));
  std::lock_guard lock(m_mutex);
  m_cancelCommandIndex = value;
}

Windows::UI::Popups::MessageDialogOptions MessageDialog::Options() const {
  std::lock_guard lock(m_mutex);
  return m_options;
}

void MessageDialog::Options(Windows::UI::Popups::MessageDialogOptions value) {
  m_calls->Record("Options=" + to_hstring(static_cast<std::uint32_t>(value)));
  std::lock_guard lock(m_mutex);
  m_options = value;
}

Windows::Foundation::IAsyncOperation<Windows::UI::Popups::IUICommand> MessageDialog::ShowAsync() {
  // Looked up first, so a call from a wrong thread fails before it leaves an entry in the log.
  auto const queue = DialogQueue::ForCurrentThread();
  if (!queue) {
    throw hresult_error(RPC_E_WRONG_THREAD,
                        "MessageDialog::ShowAsync works on the UI thread of the application's window only and was "
                        "called from another thread (RPC_E_WRONG_THREAD)");
  }
  m_calls->Record("ShowAsync");
  DialogRequest request;
  // Taken after the record above, so the request's copy of the log includes this ShowAsync.
  request.calls = m_calls->Snapshot();
  {
    std::lock_guard lock(m_mutex);
    request.title = m_title;
    request.content = m_content;
    request.defaultCommandIndex = m_defaultCommandIndex;
    request.cancelCommandIndex = m_cancelCommandIndex;
    request.options = m_options;
  }
  request.commands = m_commands->Snapshot();
  if (request.commands.empty()) {
    // Added to the request only; the dialog's own list stays empty, and a later ShowAsync makes a
    // new one. The flag lets Escape choose it even while the cancel index is kNoCommand.
    request.commands.push_back(Windows::UI::Popups::UICommand("Close"));
    request.platformClose = true;
  }
  return queue->Enqueue(std::move(request));
}

}  // namespace winrt::impl

namespace winrt::Windows::UI::Popups {

MessageDialog::MessageDialog(hstring content) : MessageDialog(std::move(content), hstring()) {}

MessageDialog::MessageDialog(hstring content, hstring title)
    : IInspectable(make_self<impl::MessageDialog>(std::move(content), std::move(title))) {}

}  // namespace winrt::Windows::UI::Popups
