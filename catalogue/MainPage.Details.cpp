// The entry details dialog: a click on a list entry shows the record's details and, when
// the user chooses "Install", installs it in the background.

#include "MainPage.h"
#include "platform/foundation/Strings.h"
#include "platform/threading/ThreadPool.h"

namespace Corvanta {

using namespace winrt;
using namespace winrt::Windows::Foundation;
using namespace winrt::Windows::System::Threading;
using namespace winrt::Windows::UI::Popups;
using namespace winrt::Windows::UI::Xaml::Controls;

fire_and_forget MainPage::ListViewFeatured_ItemClick(IInspectable const&, ItemClickEventArgs const& e) {
  // Taken before the first wait, so the page outlives the time the user needs to answer.
  auto const page = get_strong();
  // The cast yields null for an item of another type, which the next line turns into an error
  // before anything is dereferenced.
  auto const clickedApp = std::dynamic_pointer_cast<CorvaApp>(e.ClickedItem().get_abi());
  if (!clickedApp) throw hresult_error(E_NOINTERFACE, "the clicked entry is not an application of the catalogue");

  // An absent description or capabilities text leaves its label with nothing after it.
  hstring const content = "Description: " + clickedApp->description.value_or(hstring()) + "\r\n" +
                          "Downloads: " + to_hstring(clickedApp->downloads) + "\r\n" +
                          "Capabilities: " + clickedApp->capabilities.value_or(hstring());
  hstring const title = clickedApp->name.value_or(hstring()) + " by " + clickedApp->author.value_or(hstring());

  auto const [choice, installCommand] = ShowConfirmationDialog(content, title, "Install", InstallCommandInvoked(),
                                                               "Close", CloseCommandInvoked(), std::nullopt);
  IUICommand const chosen = co_await choice;
  // Object identity decides, not the label: "Close" yields the other command, so nothing is
  // installed.
  if (chosen == installCommand) {
    // The work item holds its own references to page and record, since this coroutine may end
    // before DownloadApp runs.
    ThreadPool::RunAsync([page, clickedApp](IAsyncAction const&) { page->DownloadApp(clickedApp); });
  }
}

}  // namespace Corvanta
