// Message dialogs as a person meets them on a surface: one at a time, in the order asked
// for, answered with keys, and all of them ended when the run ends.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "host/SurfaceFixture.h"
#include "platform/foundation/Coroutine.h"
#include "platform/popups/DialogQueue.h"
#include "platform/popups/MessageDialog.h"
#include "popups/DialogProbe.h"
#include "support/HresultAssert.h"

namespace winrt::impl {
namespace {

using corvanta_test::DialogProbe;
using corvanta_test::FocusedText;
using corvanta_test::Shows;
using Windows::Foundation::AsyncStatus;
using Windows::UI::Popups::IUICommand;
using Windows::UI::Popups::MessageDialog;
using Windows::UI::Popups::UICommand;

class DialogTest : public corvanta_test::SurfaceFixture {
 protected:
  // A dialog with a command for each label, shown on the UI thread.
  struct Shown {
    MessageDialog dialog{nullptr};
    std::vector<UICommand> commands;
    std::shared_ptr<DialogProbe> probe;
  };

  // The default cancel index, 0xFFFFFFFF, means that no command is the cancel command, so Escape
  // does nothing while the dialog has commands of its own.
  Shown Show(std::string content, std::vector<std::string> const& labels, std::uint32_t defaultIndex = 0,
             std::uint32_t cancelIndex = 0xFFFFFFFF) {
    Shown shown;
    shown.dialog = MessageDialog(std::move(content), "Title");
    for (auto const& label : labels) {
      // The commands are kept so that a test can check that the outcome is the object it appended
      // and not one with the same label.
      shown.commands.emplace_back(label);
      shown.dialog.Commands().Append(shown.commands.back());
    }
    shown.dialog.DefaultCommandIndex(defaultIndex);
    shown.dialog.CancelCommandIndex(cancelIndex);
    // The probe attaches its handler in the same piece of work as ShowAsync(), so no key can be
    // handled between the two.
    shown.probe = ui.Run([&] { return std::make_shared<DialogProbe>(shown.dialog.ShowAsync()); });
    return shown;
  }

  std::string OpenContent() {
    auto const open = OpenDialog();
    return open ? open->content : "(none)";
  }
};

// `chosen` has two uses: with labels it is the index of the expected command, and without them it
// only says that the dialog ends, because the command is then the platform's and has no index in
// the list.
struct KeyCase {
  char const* name;
  std::vector<std::string> labels;
  std::uint32_t defaultIndex;
  std::uint32_t cancelIndex;
  std::vector<Key> keys;
  std::optional<std::size_t> chosen;  // the command the dialog ends with; none: still open
  std::size_t focusedAfter = 0;       // while still open
};

void PrintTo(KeyCase const& tested, std::ostream* os) { *os << tested.name; }

// Takes the parameter through WithParamInterface because DialogTest is already a GoogleTest
// fixture; TestWithParam would bring in a second Test base.
class DialogKeyTest : public DialogTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(DialogKeyTest, KeysChooseTheExpectedCommandAndNeverReachThePage) {
  auto const& param = GetParam();
  auto shown = Show("Install Alpha?", param.labels, param.defaultIndex, param.cancelIndex);
  // The keys go in as one piece of work on the UI thread, so nothing else that is posted there
  // runs between them.
  ui.Run([&] {
    for (auto key : param.keys) surface->PressKey(key);
  });
  auto const outcome = shown.probe->Outcome();
  // Checked before the two kinds of case part, so it also covers keys that leave the dialog open,
  // such as Up and Home.
  EXPECT_EQ(Clicks(), 0) << "a key reached the page under the dialog";
  if (!param.chosen) {
    EXPECT_EQ(outcome.calls, 0);
    auto const open = OpenDialog();
    ASSERT_TRUE(open);
    EXPECT_EQ(open->focused, param.focusedAfter);
    return;
  }
  EXPECT_EQ(outcome.calls, 1);
  EXPECT_EQ(outcome.status, AsyncStatus::Completed);
  EXPECT_EQ(outcome.thread, ui.Id());
  EXPECT_FALSE(OpenDialog());
  if (param.labels.empty()) {
    // The platform's own command: made for the dialog, labelled "Close".
    ASSERT_TRUE(outcome.command);
    EXPECT_EQ(outcome.command.Label(), "Close");
  } else {
    EXPECT_EQ(outcome.command, shown.commands.at(*param.chosen));  // the very object appended
  }
}

std::vector<std::string> const kInstallClose = {"Install", "Close"};
std::vector<std::string> const kThree = {"Yes", "No", "Later"};

// Focus starts on the default index and moves in a ring. With three commands, three Tabs from 0 go
// 1, 2, 0, so Enter chooses 0; one BackTab from 0 goes to 2. A default of 7 is out of range and
// falls back to 0. A cancel index of 2 with two commands is out of range too, and Escape is then
// ignored as if there were none.
INSTANTIATE_TEST_SUITE_P(
    Table, DialogKeyTest,
    ::testing::Values(
        KeyCase{"EnterChoosesTheDefault", kInstallClose, 0, 1, {Key::Enter}, 0},
        KeyCase{"EnterChoosesAnotherDefault", kInstallClose, 1, 0xFFFFFFFF, {Key::Enter}, 1},
        KeyCase{"EscapeChoosesTheCancelCommand", kInstallClose, 0, 1, {Key::Escape}, 1},
        KeyCase{"EscapeWithoutCancelCommandDoesNothing", kInstallClose, 0, 0xFFFFFFFF, {Key::Escape}, std::nullopt, 0},
        KeyCase{"EscapeWithCancelIndexOutOfRange", kInstallClose, 0, 2, {Key::Escape}, std::nullopt, 0},
        KeyCase{"TabThenEnterChoosesTheOther", kInstallClose, 0, 1, {Key::Tab, Key::Enter}, 1},
        KeyCase{"RightThenEnter", kInstallClose, 0, 1, {Key::Right, Key::Enter}, 1},
        KeyCase{"TabWrapsAround", kThree, 0, 2, {Key::Tab, Key::Tab, Key::Tab, Key::Enter}, 0},
        KeyCase{"BackTabWrapsAround", kThree, 0, 2, {Key::BackTab, Key::Enter}, 2},
        KeyCase{"LeftFromTheDefault", kThree, 1, 2, {Key::Left, Key::Enter}, 0},
        KeyCase{"FocusStartsOnTheDefault", kThree, 2, 0xFFFFFFFF, {}, std::nullopt, 2},
        KeyCase{"DefaultOutOfRangeFocusesTheFirst", kThree, 7, 0xFFFFFFFF, {Key::Enter}, 0},
        KeyCase{"PageKeysAreSwallowed", kThree, 0, 0xFFFFFFFF, {Key::Up, Key::Down, Key::Home}, std::nullopt, 0},
        KeyCase{"NoCommandsEnterChoosesThePlatformClose", {}, 0, 0xFFFFFFFF, {Key::Enter}, 0},
        KeyCase{"NoCommandsEscapeChoosesThePlatformClose", {}, 0, 0xFFFFFFFF, {Key::Escape}, 0}),
    [](auto const& tested) { return std::string(tested.param.name); });

TEST_F(DialogTest, DialogWithoutCommandsShowsThePlatformsClose) {
  auto shown = Show("The installation failed: the package cannot be opened.", {});
  auto const open = OpenDialog();
  ASSERT_TRUE(open);
  // The dialog on the surface has a command that the application's object does not: the close
  // button is added to what is shown, not to the caller's list.
  EXPECT_EQ(open->commands, (std::vector<std::string>{"Close"}));
  EXPECT_EQ(shown.dialog.Commands().Size(), 0u);  // the application's dialog is left as it was
  auto const screen = Render();
  EXPECT_EQ(FocusedText(screen), "[ Close ]");
  EXPECT_EQ(Focus(), "Dialog button 'Close'");
}

TEST_F(DialogTest, OpenDialogIsDrawnOverThePageWithTheFocusOnItsButton) {
  auto shown = Show("Alpha by Corvanta Labs", kInstallClose, 0, 1);
  auto screen = Render();
  EXPECT_TRUE(Shows(screen, "| Title"));
  EXPECT_TRUE(Shows(screen, "| Alpha by Corvanta Labs"));
  EXPECT_TRUE(Shows(screen, "[ Install ]  [ Close ]"));
  EXPECT_EQ(FocusedText(screen), "[ Install ]");  // the page's button has lost its mark
  Press({Key::Tab});
  // A rendered screen is a snapshot, so it is taken again after the key; `screen` still holds the
  // earlier picture.
  EXPECT_EQ(FocusedText(Render()), "[ Close ]");
  Press({Key::Enter});
  screen = Render();
  EXPECT_FALSE(Shows(screen, "[ Install ]"));
  EXPECT_EQ(FocusedText(screen), "[ Load featured apps ]");  // the page has it back
  // Tab moved the focus from Install to Close, so Enter chose index 1.
  EXPECT_EQ(shown.probe->Outcome().command, shown.commands[1]);
}

TEST_F(DialogTest, InvokedRunsOnceOnTheUiThreadBeforeTheOperationCompletes) {
  auto log = std::make_shared<std::vector<std::string>>();  // touched on the UI thread only
  auto const uiThread = ui.Id();
  MessageDialog const dialog("Install Alpha?");
  UICommand const install("Install", [log, uiThread](IUICommand const& command) {
    EXPECT_EQ(std::this_thread::get_id(), uiThread);
    log->push_back("invoked " + command.Label());
  });
  dialog.Commands().Append(install);
  ui.Run([&] {
    // The handler is attached before this piece of work ends, so the Enter pressed below cannot
    // complete the dialog unseen.
    dialog.ShowAsync().Completed(
        [log](auto const& op, AsyncStatus) { log->push_back("completed " + op.GetResults().Label()); });
  });
  Press({Key::Enter, Key::Enter});  // the second Enter is the page's again: the dialog has closed
  // The log has no lock, so it is copied on the UI thread, where both handlers write to it.
  EXPECT_EQ(ui.Run([&] { return *log; }), (std::vector<std::string>{"invoked Install", "completed Install"}));
  EXPECT_EQ(Clicks(), 1);
}

TEST_F(DialogTest, InvokedHandlerErrorIsRoutedAndTheDialogStillCompletes) {
  MessageDialog const dialog("Install Alpha?");
  UICommand const install("Install",
                          [](IUICommand const&) { throw hresult_error(E_FAIL, "the installation could not start"); });
  dialog.Commands().Append(install);
  auto const probe = ui.Run([&] { return std::make_shared<DialogProbe>(dialog.ShowAsync()); });
  Press({Key::Enter});
  // What the handler throws does not become the operation's own error: the operation completes
  // with the chosen command, and the exception arrives in `errors`, recorded with the UI thread as
  // its thread.
  EXPECT_EQ(probe->Outcome().status, AsyncStatus::Completed);
  EXPECT_EQ(probe->Outcome().command, install);
  auto const routed = errors.Errors();
  ASSERT_EQ(routed.size(), 1u);
  EXPECT_EQ(routed[0].message, "the installation could not start");
  EXPECT_EQ(routed[0].thread, ui.Id());
}

TEST_F(DialogTest, DialogsRequestedTogetherOpenOneAfterAnotherInOrder) {
  std::vector<std::shared_ptr<DialogProbe>> probes;
  std::vector<UICommand> oks;
  // The three requests share one piece of work, so no key can close the first dialog before the
  // others are queued.
  ui.Run([&] {
    for (auto const* text : {"first", "second", "third"}) {
      MessageDialog const dialog(text);
      oks.emplace_back("OK");
      dialog.Commands().Append(oks.back());
      probes.push_back(std::make_shared<DialogProbe>(dialog.ShowAsync()));
    }
  });
  // On the first pass "first" is open, two wait and none has finished; on the second "second" is
  // open, one waits and only dialog 0 has finished. Enter then closes the open dialog and brings
  // up the next.
  for (std::size_t i = 0; i < probes.size(); ++i) {
    EXPECT_EQ(OpenContent(), (std::vector<std::string>{"first", "second", "third"}[i]));
    EXPECT_EQ(Queued(), probes.size() - 1 - i);
    for (std::size_t k = 0; k < probes.size(); ++k) EXPECT_EQ(probes[k]->Finished(), k < i) << "dialog " << k;
    Press({Key::Enter});
    EXPECT_EQ(probes[i]->Outcome().command, oks[i]);
  }
  EXPECT_FALSE(OpenDialog());
  EXPECT_EQ(Queued(), 0u);
}

TEST_F(DialogTest, DialogRequestedWhileOneIsOpenWaitsBehindWhatIsQueued) {
  auto first = Show("first", kInstallClose, 0, 1);
  EXPECT_TRUE(Shows(Render(), "first"));
  // The first dialog's command shows a dialog of its own: it goes behind "second".
  std::shared_ptr<DialogProbe> fromHandler;
  // The handler is added after the dialog has opened and still runs, because the open dialog uses
  // the same command object. It refers to `fromHandler` in this function, so it has to run before
  // the test returns.
  first.commands[0].Invoked([&](IUICommand const&) {
    // `next` goes out of scope long before its turn comes; the dialog is still shown later, so the
    // request does not depend on this local handle.
    MessageDialog const next("from the handler");
    fromHandler = std::make_shared<DialogProbe>(next.ShowAsync());
  });
  auto second = Show("second", kInstallClose, 0, 1);
  EXPECT_EQ(OpenContent(), "first");
  EXPECT_EQ(Queued(), 1u);
  EXPECT_FALSE(second.probe->Finished());

  Press({Key::Enter});
  EXPECT_EQ(first.probe->Outcome().command, first.commands[0]);
  EXPECT_EQ(OpenContent(), "second");
  // Enter took "first" away and its handler added one, so with "second" now open the count is
  // again 1.
  EXPECT_EQ(Queued(), 1u);
  // Escape chooses the cancel index, 1, and so Close; the handler's dialog has no commands and is
  // ended by the platform's Close.
  Press({Key::Escape});
  EXPECT_EQ(second.probe->Outcome().command, second.commands[1]);
  EXPECT_EQ(OpenContent(), "from the handler");
  Press({Key::Enter});
  ASSERT_TRUE(fromHandler);
  EXPECT_EQ(fromHandler->Outcome().command.Label(), "Close");
}

TEST_F(DialogTest, ShowAsyncTakesTheDialogAsItIsThen) {
  auto shown = Show("as asked", kInstallClose);
  // Content and command list are both changed after ShowAsync() has returned, and the open dialog
  // must show neither change.
  shown.dialog.Content("changed later");
  shown.dialog.Commands().Clear();
  auto const open = OpenDialog();
  ASSERT_TRUE(open);
  EXPECT_EQ(open->content, "as asked");
  EXPECT_EQ(open->commands, kInstallClose);
}

TEST_F(DialogTest, CancelTakesItsDialogAwayOpenOrWaiting) {
  auto first = Show("first", kInstallClose);
  auto second = Show("second", kInstallClose);
  auto third = Show("third", kInstallClose);

  second.probe->Operation().Cancel();  // waiting, canceled from a thread of the test's own
  EXPECT_EQ(second.probe->Outcome().status, AsyncStatus::Canceled);
  EXPECT_EQ(OpenContent(), "first");
  // Only "third" still waits: "second" left the queue without ever opening, and "first" stayed
  // open.
  EXPECT_EQ(Queued(), 1u);

  // Canceling the open dialog has to bring up the next one, and that is "third", since "second" is
  // no longer in line.
  ui.Run([&] { first.probe->Operation().Cancel(); });  // open
  EXPECT_EQ(first.probe->Outcome().status, AsyncStatus::Canceled);
  EXPECT_EQ(first.probe->Outcome().calls, 1);
  EXPECT_EQ(OpenContent(), "third");
  // A canceled operation has no result to give, so asking for one throws the cancellation error.
  EXPECT_THROW_HRESULT((void)first.probe->Operation().GetResults(), ERROR_CANCELLED_HRESULT, "canceled");

  Press({Key::Enter});
  EXPECT_EQ(third.probe->Outcome().command, third.commands[0]);
  third.probe->Operation().Cancel();  // after the end: nothing changes
  EXPECT_EQ(third.probe->Outcome().status, AsyncStatus::Completed);
  EXPECT_EQ(third.probe->Outcome().calls, 1);
}

// A flow that waits for a dialog, as the application's do. `alive` lives in the flow's
// frame: it goes when the flow ends or is dropped.
struct FlowRecord {
  // Guards the two fields below, which the flow writes on the UI thread and the test reads on its
  // own.
  std::mutex mutex;
  std::optional<hresult> error;
  // Set on both ways out of the wait, so false means that the flow never got control back, and
  // true with no error means that the dialog was answered.
  bool resumed = false;
};

// The parameters are taken by value because the coroutine's frame must own them: a reference could
// dangle once the caller has gone on while the flow is suspended.
fire_and_forget WaitForDialog(MessageDialog dialog, std::shared_ptr<int> alive, std::shared_ptr<FlowRecord> record) {
  (void)alive;
  // Cancellation comes out of co_await as an hresult_error, and it is caught here so that it ends
  // in the record and does not leave the flow.
  try {
    (void)co_await dialog.ShowAsync();
    std::lock_guard lock(record->mutex);
    record->resumed = true;
  } catch (hresult_error const& e) {
    std::lock_guard lock(record->mutex);
    record->resumed = true;
    record->error = e.code();
  }
}

TEST_F(DialogTest, CancelOpenDialogsEndsOpenAndWaitingDialogsAndReleasesTheirFlows) {
  auto first = Show("first", kInstallClose);
  auto record = std::make_shared<FlowRecord>();
  std::weak_ptr<int> alive;
  ui.Run([&] {
    auto token = std::make_shared<int>(0);
    alive = token;
    // Moving the token leaves the flow's frame as its one owner, so `alive` expires exactly when
    // that frame is destroyed.
    WaitForDialog(MessageDialog("waited for"), std::move(token), record);
  });
  EXPECT_EQ(Queued(), 1u);
  // The flow is suspended with its dialog in the queue, and its frame keeps the token.
  EXPECT_FALSE(alive.expired());

  ui.Run([] { CancelOpenDialogs(); });
  // The flow gets its cancellation through work on the UI thread, so that work has to finish
  // before the frame and the record are checked.
  ASSERT_TRUE(ui.WaitUntilIdle());
  EXPECT_EQ(first.probe->Outcome().status, AsyncStatus::Canceled);
  EXPECT_FALSE(OpenDialog());
  EXPECT_EQ(Queued(), 0u);
  EXPECT_TRUE(alive.expired());
  std::lock_guard lock(record->mutex);
  EXPECT_TRUE(record->resumed);
  // The flow ran on after its wait and saw the cancellation as an error; it was not simply
  // dropped.
  EXPECT_EQ(record->error, ERROR_CANCELLED_HRESULT);
}

TEST_F(DialogTest, AtTheEndOfARunAWaitingFlowIsDroppedWithoutRunning) {
  auto record = std::make_shared<FlowRecord>();
  std::weak_ptr<int> alive;
  ui.Run([&] {
    auto token = std::make_shared<int>(0);
    alive = token;
    WaitForDialog(MessageDialog("waited for at the end"), std::move(token), record);
  });
  // The order of the end of a run: the dialogs end, then the dispatcher stops and drops
  // the flows' way back to the UI thread.
  ui.Run([&] {
    // Both calls share one piece of work so that the flow's resumption cannot run between them.
    // Canceling first gives the waiting flow its way to end, and stopping then discards that
    // resumption and the frame with it.
    CancelOpenDialogs();
    ui.Dispatcher()->Stop();
  });
  // No wait is needed: the frame is gone by the time Stop() has returned and the work has ended.
  EXPECT_TRUE(alive.expired());
  std::lock_guard lock(record->mutex);
  // The flow was destroyed where it was suspended, so neither its normal path nor its catch block
  // ran, and no error was routed.
  EXPECT_FALSE(record->resumed);
  EXPECT_TRUE(errors.Errors().empty());
}

TEST_F(DialogTest, ASurfaceThatGoesEndsItsDialogs) {
  auto first = Show("first", kInstallClose);
  auto second = Show("second", {});
  // The surface is destroyed on the UI thread, where its dialogs live; "first" is open and
  // "second" is waiting, and both must end as canceled.
  ui.Run([&] { surface.reset(); });
  EXPECT_EQ(first.probe->Outcome().status, AsyncStatus::Canceled);
  EXPECT_EQ(second.probe->Outcome().status, AsyncStatus::Canceled);
  MessageDialog const late("after the surface");
  // The call is made on the UI thread, but that thread no longer has a surface, and ShowAsync()
  // reports this as the wrong thread.
  ui.Run([&] { EXPECT_THROW_HRESULT((void)late.ShowAsync(), RPC_E_WRONG_THREAD, "ShowAsync"); });
}

}  // namespace
}  // namespace winrt::impl
