// Install by catalogue id: an entry's install button fetches the record afresh by the id
// in its Tag, asks whether to install it and, after "Yes", installs it in the background.

#include "MainPage.h"
#include "platform/data/JsonReader.h"
#include "platform/foundation/Closable.h"
#include "platform/foundation/PropertyValue.h"
#include "platform/foundation/Strings.h"
#include "platform/threading/ThreadPool.h"
#include "platform/web/HttpClient.h"
#include "platform/xaml/Button.h"

namespace Corvanta {

using namespace winrt;
using namespace winrt::Windows::Data::Json;
using namespace winrt::Windows::Foundation;
using namespace winrt::Windows::System::Threading;
using namespace winrt::Windows::UI::Popups;
using namespace winrt::Windows::UI::Xaml;
using namespace winrt::Windows::UI::Xaml::Controls;
using namespace winrt::Windows::Web::Http;

fire_and_forget MainPage::InstallButton_Click(IInspectable const& sender, RoutedEventArgs const&) {
  auto const page = get_strong();
  std::int32_t const id = unbox_value<std::int32_t>(sender.as<Button>().Tag());

  // Open until the question has been answered and the installation, if chosen, started.
  HttpClient client;
  close_on_exit dispose{client};

  HttpResponseMessage const response = co_await client.GetAsync(Uri(CatalogueRecordEndpoint(id)));
  if (!response.IsSuccessStatusCode()) co_return;
  hstring const text = co_await response.Content().ReadAsStringAsync();
  auto const app = JsonReader::DecodeRecord<CorvaApp>(text);
  if (!app) {
    throw hresult_error(E_POINTER, "the catalogue server sent no record for the application " + to_hstring(id) +
                                       " (its reply to " + CatalogueRecordEndpoint(id) + " is empty or null)");
  }

  hstring const question =
      "Do you want to install " + app->name.value_or(hstring()) + " by " + app->author.value_or(hstring()) + "?";
  auto const [choice, yesCommand] = ShowConfirmationDialog(question, "Corvanta", "Yes", YesCommandInvoked(), "No",
                                                           NoCommandInvoked(), MessageDialogOptions::None);
  IUICommand const chosen = co_await choice;
  if (chosen == yesCommand) {
    ThreadPool::RunAsync([page, app](IAsyncAction const&) { page->DownloadApp(app); });
  }
}

}  // namespace Corvanta
