// MessageDialog and UICommand as objects: what they hold, the three-command limit, and
// the one member that belongs to the UI thread.

#include <gtest/gtest.h>

#include <thread>

#include "platform/foundation/PropertyValue.h"
#include "platform/popups/MessageDialog.h"
#include "support/HresultAssert.h"
#include "support/UiThread.h"

namespace winrt::impl {
namespace {

using Windows::UI::Popups::IUICommand;
using Windows::UI::Popups::MessageDialog;
using Windows::UI::Popups::MessageDialogOptions;
using Windows::UI::Popups::UICommand;

TEST(MessageDialogTest, HoldsWhatItWasGivenWithThePlatformsDefaults) {
  MessageDialog const plain("Alpha is installed.");
  EXPECT_EQ(plain.Content(), "Alpha is installed.");
  EXPECT_EQ(plain.Title(), "");
  EXPECT_EQ(plain.DefaultCommandIndex(), 0u);
  EXPECT_EQ(plain.CancelCommandIndex(), 0xFFFFFFFFu);  // no cancel command
  EXPECT_EQ(plain.Options(), MessageDialogOptions::None);
  EXPECT_EQ(plain.Commands().Size(), 0u);

  // The dialog is const here, yet the setters below work: const covers the handle, while the
  // properties live in the object it refers to.
  MessageDialog const dialog("Install Alpha?", "Alpha");
  EXPECT_EQ(dialog.Title(), "Alpha");
  dialog.Title("Alpha 1.2");
  dialog.Content("Install Alpha 1.2?");
  dialog.DefaultCommandIndex(2);
  dialog.CancelCommandIndex(1);
  dialog.Options(MessageDialogOptions::AcceptUserInputAfterDelay);
  EXPECT_EQ(dialog.Title(), "Alpha 1.2");
  EXPECT_EQ(dialog.Content(), "Install Alpha 1.2?");
  EXPECT_EQ(dialog.DefaultCommandIndex(), 2u);
  EXPECT_EQ(dialog.CancelCommandIndex(), 1u);
  EXPECT_EQ(dialog.Options(), MessageDialogOptions::AcceptUserInputAfterDelay);
}

TEST(MessageDialogTest, HoldsAtMostThreeCommands) {
  MessageDialog const dialog("Install Alpha?");
  auto const commands = dialog.Commands();
  UICommand const yes("Yes");
  UICommand const no("No");
  UICommand const later("Later");
  commands.Append(yes);
  commands.Append(no);
  commands.Append(later);
  // A refused Append must leave the list as it was, which the size of 3 below confirms after both
  // failures.
  EXPECT_THROW_HRESULT(commands.Append(UICommand("Never")), E_INVALIDARG, "at most three commands");
  EXPECT_THROW_HRESULT(commands.Append(nullptr), E_INVALIDARG, "null command");
  ASSERT_EQ(commands.Size(), 3u);
  EXPECT_EQ(commands.GetAt(1), no);  // the very object
  EXPECT_THROW_HRESULT(commands.GetAt(3), E_BOUNDS, "no command 3");

  // 99 is not a valid index in a list of three, so the 2 expected below can only have been written
  // by IndexOf.
  std::uint32_t index = 99;
  EXPECT_TRUE(commands.IndexOf(later, index));
  EXPECT_EQ(index, 2u);
  EXPECT_FALSE(commands.IndexOf(UICommand("Later"), index));  // by identity, not by label
  EXPECT_EQ(dialog.Commands().Size(), 3u);                    // one list, whichever handle

  // Clearing makes room under the limit again. The handle taken at the start stays usable, and a
  // command that was in the list before can go back in.
  commands.Clear();
  EXPECT_EQ(commands.Size(), 0u);
  commands.Append(later);
  EXPECT_EQ(commands.GetAt(0), later);
}

TEST(MessageDialogTest, CommandsHoldLabelHandlerAndId) {
  // The handler captures this counter by reference and it is read straight after the call, so the
  // test also shows that the handler runs before the call returns.
  int invoked = 0;
  UICommand const command(
      "Install", [&](IUICommand const&) { ++invoked; }, box_value("alpha"));
  EXPECT_EQ(command.Label(), "Install");
  EXPECT_EQ(unbox_value<hstring>(command.Id()), "alpha");
  command.Invoked()(command);
  EXPECT_EQ(invoked, 1);

  // A command made without arguments has an empty label and null handler and id, so code that gets
  // one must test Invoked() before calling it.
  UICommand const bare;
  EXPECT_EQ(bare.Label(), "");
  EXPECT_FALSE(bare.Invoked());
  EXPECT_FALSE(bare.Id());
  bare.Label("Close");
  bare.Id(box_value(7));
  EXPECT_EQ(bare.Label(), "Close");
  EXPECT_EQ(unbox_value<std::int32_t>(bare.Id()), 7);

  // This handle refers to no object. A call through it has to end in an HRESULT exception that can
  // be caught, not in a null dereference.
  IUICommand const none{nullptr};
  EXPECT_THROW_HRESULT((void)none.Label(), E_POINTER, "null object");
}

TEST(MessageDialogTest, EverythingButShowAsyncWorksOnAnyThread) {
  // Starts as an empty handle, because the object itself is to be made on the other thread.
  MessageDialog dialog{nullptr};
  std::thread other([&] {
    dialog = MessageDialog("made on another thread", "Title");
    dialog.Commands().Append(UICommand("OK"));
    dialog.DefaultCommandIndex(0);
  });
  // The join orders the other thread's writes before the reads below, so neither the handle nor
  // the invoked lambda's captures need a lock.
  other.join();
  EXPECT_EQ(dialog.Content(), "made on another thread");
  EXPECT_EQ(dialog.Commands().GetAt(0).Label(), "OK");
}

TEST(MessageDialogTest, ShowAsyncOffTheUiThreadFailsWithWrongThread) {
  // Making the dialog on this thread succeeds; the thread is checked only when ShowAsync is
  // called.
  MessageDialog const dialog("Install Alpha?");
  // A thread without a dispatcher, and a UI thread whose window has no surface to show it on.
  EXPECT_THROW_HRESULT((void)dialog.ShowAsync(), RPC_E_WRONG_THREAD, "MessageDialog::ShowAsync");
  corvanta_test::UiThread bareUi;
  bareUi.Run([&] { EXPECT_THROW_HRESULT((void)dialog.ShowAsync(), RPC_E_WRONG_THREAD, "UI thread"); });
}

}  // namespace
}  // namespace winrt::impl
