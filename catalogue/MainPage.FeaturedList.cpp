// The featured list: a press of the load button empties the list and fills it with the
// catalogue server's list, in the server's order.

#include "MainPage.h"
#include "CorvaApp.h"
#include "platform/data/JsonReader.h"
#include "platform/foundation/Closable.h"
#include "platform/foundation/Strings.h"
#include "platform/web/HttpClient.h"

namespace Corvanta {

using namespace winrt;
using namespace winrt::Windows::Data::Json;
using namespace winrt::Windows::Foundation;
using namespace winrt::Windows::Web::Http;

fire_and_forget MainPage::DownloadFeatured() {
  auto const page = get_strong();  // the flow holds the page across its waits
  ListViewFeatured.Items().Clear();
  std::uint64_t const load = ++featuredLoads;
  auto const overtaken = [this, load] { return load != featuredLoads; };

  HttpClient client;
  close_on_exit dispose{client};

  HttpResponseMessage response{nullptr};
  try {
    response = co_await client.GetAsync(Uri(CatalogueListEndpoint()));
  } catch (...) {
    if (overtaken()) co_return;  // a newer load owns the list and what it shows
    throw;
  }
  if (overtaken() || !response.IsSuccessStatusCode()) co_return;

  hstring const text = co_await response.Content().ReadAsStringAsync();
  if (overtaken()) co_return;

  // Decoded completely before the first record is added: a reply that fails adds nothing.
  auto const apps = JsonReader::DecodeList<CorvaApp>(text);
  if (!apps) {
    throw hresult_error(E_POINTER, "the catalogue server sent no list of applications (its reply to " +
                                       CatalogueListEndpoint() + " is empty or null)");
  }

  // One pass without a wait, so the entries of two replies never mix.
  auto items = ListViewFeatured.Items();
  std::size_t position = 0;
  for (auto const& app : *apps) {
    ++position;
    if (!app) {
      throw hresult_error(E_POINTER, "entry " + to_hstring(position) +
                                         " of the catalogue server's list is null; the entries after it are not shown");
    }
    app->icon = IconLocation(app->icon);
    items.Append(IInspectable(std::static_pointer_cast<winrt::impl::Object>(app)));
  }
}

}  // namespace Corvanta
