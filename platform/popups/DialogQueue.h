#pragma once
// DialogQueue: the message dialogs of one UI thread, one at a time as a person sees them.
// ShowAsync queues a dialog; the one at the front is open (the surface draws it and sends
// it the keys), the rest wait in the order they were asked for. Choosing a command runs
// its Invoked handler and then completes the dialog's operation with that command, on
// the UI thread; the next dialog opens. Canceling an operation takes its dialog away
// (open or waiting) and ends it as Canceled.
//
// The surface of a run makes the queue of its UI thread (Create) and lets it go with the
// run, so no dialog outlives its run. REQUIRES: the queue's UI thread, except where said.

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "../foundation/AsyncInfo.h"
#include "../threading/Dispatcher.h"
#include "MessageDialogOptions.h"
#include "UICommand.h"

namespace winrt::impl {

// A dialog as it was asked for: what ShowAsync took from its MessageDialog.
struct DialogRequest {
  hstring title;
  hstring content;
  std::vector<Windows::UI::Popups::IUICommand> commands;  // one to three
  std::uint32_t defaultCommandIndex = 0;
  std::uint32_t cancelCommandIndex = 0xFFFFFFFF;
  Windows::UI::Popups::MessageDialogOptions options = Windows::UI::Popups::MessageDialogOptions::None;
  // The dialog had no commands of its own; `commands` holds the platform's "Close".
  bool platformClose = false;
  // What was done to the dialog until ShowAsync, in order (DialogCallLog).
  std::vector<std::string> calls;
};

// The open dialog as a person sees it.
struct DialogView {
  hstring title;
  hstring content;
  std::vector<hstring> commands;  // the buttons' labels, in order
  std::size_t focused = 0;        // the index of the focused button
  std::uint32_t defaultCommandIndex = 0;
  std::uint32_t cancelCommandIndex = 0xFFFFFFFF;
  Windows::UI::Popups::MessageDialogOptions options = Windows::UI::Popups::MessageDialogOptions::None;
  std::vector<std::string> calls;                               // how the application built it
  std::vector<Windows::UI::Popups::IUICommand> commandObjects;  // the very command objects
};

class DialogQueue final : public Object {
 public:
  using Operation = Windows::Foundation::IAsyncOperation<Windows::UI::Popups::IUICommand>;

  explicit DialogQueue(std::shared_ptr<Dispatcher> dispatcher);
  ~DialogQueue() override;

  // A queue for the UI thread of `dispatcher`, found by ForCurrentThread from then on.
  // Any thread.
  static std::shared_ptr<DialogQueue> Create(std::shared_ptr<Dispatcher> dispatcher);
  // The queue of the calling UI thread, or null (another thread, or a UI thread without
  // a surface). Any thread.
  static std::shared_ptr<DialogQueue> ForCurrentThread() noexcept;

  // Queues the dialog; it opens once the ones before it have closed.
  Operation Enqueue(DialogRequest request);

  // The open dialog, or none; how many wait behind it. Any thread.
  std::optional<DialogView> Open() const;
  std::size_t WaitingCount() const;

  // The open dialog's keys. Each gives false when no dialog is open.
  // The focus moves by `step` buttons, wrapping around.
  bool MoveFocus(int step);
  // Chooses the focused command.
  bool ChooseFocused();
  // Chooses the cancel command; without one (CancelCommandIndex out of range) nothing
  // happens, except that the platform's own "Close" is also the cancel command.
  bool ChooseCancel();

  // Ends every dialog, open or waiting, as Canceled, and closes them. Any thread.
  void CancelAll() noexcept;

 private:
  struct Entry {
    std::uint64_t id = 0;
    DialogRequest request;
    std::size_t focused = 0;
    std::shared_ptr<AsyncState<Windows::UI::Popups::IUICommand>> state;
  };

  void Choose(std::size_t index);
  // Takes the entry away; false when it was no longer queued.
  bool CancelEntry(std::uint64_t id);

  std::shared_ptr<Dispatcher> m_dispatcher;
  mutable std::mutex m_mutex;
  std::deque<Entry> m_entries;  // the front is open
  std::uint64_t m_lastId = 0;
};

// Ends the calling UI thread's dialogs, open or waiting, as Canceled, so that flows
// waiting for them are released. The application model calls it when the application
// ends: after suspension and right before the dispatcher stops, so that the flows' way
// back to the UI thread is dropped by the stop instead of running them.
// REQUIRES: the UI thread (elsewhere it does nothing).
void CancelOpenDialogs() noexcept;

}  // namespace winrt::impl
