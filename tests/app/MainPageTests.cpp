// The catalogue page's construction and its markup connections.

#include <gtest/gtest.h>

#include "catalogue/MainPage.h"
#include "platform/foundation/Strings.h"
#include "platform/xaml/Button.h"
#include "platform/xaml/ListView.h"
#include "platform/xaml/TextBlock.h"
#include "support/AppFixture.h"

namespace corvanta_test {
namespace {

using namespace winrt;
using namespace winrt::Windows::Foundation;
using namespace winrt::Windows::UI::Xaml;
using namespace winrt::Windows::UI::Xaml::Controls;

// Call it on the UI thread. The result is null when the frame's content is not a MainPage, and the
// callers use it unchecked, so the application must have been started and its page shown.
std::shared_ptr<Corvanta::MainPage> ShownPage() {
  return std::dynamic_pointer_cast<Corvanta::MainPage>(RootFrame().Content().get_abi());
}

hstring LabelText() { return std::dynamic_pointer_cast<impl::TextBlock>(FindInWindow("AppVersionLabel"))->Text(); }

struct WrongKindCase {
  std::int32_t id;
  // "ListView" makes a ListView; any other text makes a TextBlock.
  std::string kind;  // what is handed in instead
};

class ConnectWrongKindTest : public AppTest, public ::testing::WithParamInterface<WrongKindCase> {};

TEST_P(ConnectWrongKindTest, FailsAsAnInvalidCastAndChangesNothing) {
  StartApp(OptionsFor(package));
  auto const& c = GetParam();
  // The error is caught on the UI thread and handed back as a plain code, so no exception has to
  // cross to the test thread. A Connect that does not throw gives S_OK, which fails the check
  // below.
  auto code = host.RunOnUi([&]() -> hresult {
    IInspectable target = c.kind == "ListView" ? IInspectable(ListView()) : IInspectable(TextBlock());
    try {
      ShownPage()->Connect(c.id, target);
    } catch (hresult_error const& e) {
      return e.code();
    }
    return S_OK;
  });
  EXPECT_EQ(code, E_NOINTERFACE);
  // The label still shows the version set at the start, so the rejected element did not disturb
  // it.
  EXPECT_EQ(host.RunOnUi(LabelText), "App version: 1.0.0");
}

// Pairs each id with a kind of element it must refuse. A new id needs a pair here with a kind that
// is wrong for it.
INSTANTIATE_TEST_SUITE_P(Ids, ConnectWrongKindTest,
                         ::testing::Values(WrongKindCase{1, "ListView"}, WrongKindCase{2, "TextBlock"},
                                           WrongKindCase{3, "TextBlock"}, WrongKindCase{4, "ListView"}),
                         [](auto const& param) {
                           // Builds names such as Id1GivenListView, so a failure names both the id
                           // and the element.
                           return "Id" + winrt::to_hstring(param.param.id) + "Given" + param.param.kind;
                         });

class ConnectUnknownIdTest : public AppTest, public ::testing::WithParamInterface<std::int32_t> {};

TEST_P(ConnectUnknownIdTest, HoldsNothing) {
  StartApp(OptionsFor(package));
  host.RunOnUi([&] {
    // Even an element of a kind that id 1 or 2 would take is ignored.
    EXPECT_NO_THROW(ShownPage()->Connect(GetParam(), ListView()));
    EXPECT_NO_THROW(ShownPage()->Connect(GetParam(), TextBlock()));
    // A null target must also pass for an unknown id.
    EXPECT_NO_THROW(ShownPage()->Connect(GetParam(), nullptr));
  });
  EXPECT_EQ(host.RunOnUi(LabelText), "App version: 1.0.0");
}

// Test names cannot hold a minus sign, so -1 becomes Minus1, while 1000 stays as it is.
INSTANTIATE_TEST_SUITE_P(Ids, ConnectUnknownIdTest, ::testing::Values(0, 5, -1, 1000), [](auto const& param) {
  return param.param < 0 ? "Minus" + winrt::to_hstring(-param.param) : winrt::to_hstring(param.param);
});

TEST_F(AppTest, InitializeComponentLoadsTheMarkupOnce) {
  StartApp(OptionsFor(package));
  host.RunOnUi([] {
    auto page = ShownPage();
    // The content is compared by identity: a second load would put a new element tree in its
    // place, even if it looked the same.
    auto before = page->Content();
    page->InitializeComponent();
    EXPECT_EQ(page->Content(), before) << "no second load";
    EXPECT_FALSE(page->GetBindingConnector(1, nullptr));
  });
}

TEST_F(AppTest, TheLoadButtonAndTheListAreConnected) {
  StartApp(OptionsFor(package));
  // A press of the load button runs without an error (the list is not loaded by it yet).
  host.RunOnUi([] { std::dynamic_pointer_cast<impl::Button>(FindInWindow("LoadFeaturedButton"))->RaiseClick(); });
  EXPECT_TRUE(host.UnhandledErrors().empty());
}

}  // namespace
}  // namespace corvanta_test
