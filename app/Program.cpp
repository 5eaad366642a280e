#include "Program.h"

#include "App.h"
#include "platform/appmodel/Application.h"
#include "platform/appmodel/RoInitialize.h"

namespace Corvanta {

using namespace winrt;
using namespace winrt::Windows::UI::Xaml;

void Program::Main(std::vector<hstring> const&) {
  // Already initialised in the other mode is fine: the thread can still run the application.
  hresult const result = RoInitialize(RO_INIT_MULTITHREADED);
  if (FAILED(result) && result != RPC_E_CHANGED_MODE) check_hresult(result, "RoInitialize");

  Application::Start([](ApplicationInitializationCallbackParams const&) { make_self<App>(); });
}

}  // namespace Corvanta
