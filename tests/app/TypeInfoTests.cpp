// The application's type information, as the XAML framework queries it.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "app/App.h"
#include "app/XamlUserType.h"
#include "catalogue/MainPage.h"
#include "platform/appmodel/AppRun.h"
#include "support/AppFixture.h"

namespace corvanta_test {
namespace {

using namespace winrt;
using namespace winrt::Windows::UI::Xaml;

// Needs a started application, since Run() is null after a failed start. The result is null if the
// running application is of another class.
std::shared_ptr<Corvanta::App> TheApp(impl::TestHost& host) {
  return std::dynamic_pointer_cast<Corvanta::App>(host.Run()->application());
}

struct TypeCase {
  std::string name;
  // When false, both lookups must come back empty and the two fields below are not looked at.
  bool known;
  bool constructible;
  std::string baseName;  // empty: no base type
};

class TypeTableTest : public AppTest, public ::testing::WithParamInterface<TypeCase> {};

// Each name is asked for twice by name and once as a TypeName, and the answers must be equal. The
// base type is compared with the entry that a query for its own name gives, so a base type must be
// an entry of the same table, not a separate object.
TEST_P(TypeTableTest, AnswersByNameAndByType) {
  StartApp(OptionsFor(package));
  auto app = TheApp(host);
  auto const& c = GetParam();
  auto byName = app->GetXamlType(c.name);
  auto byType = app->GetXamlType(Interop::TypeName{c.name, Interop::TypeKind::Custom});
  if (!c.known) {
    EXPECT_FALSE(byName);
    EXPECT_FALSE(byType);
    return;
  }
  ASSERT_TRUE(byName);
  EXPECT_EQ(byName, byType) << "one entry per type, by name and by type";
  EXPECT_EQ(byName, app->GetXamlType(c.name)) << "cached";
  EXPECT_EQ(byName.FullName(), c.name);
  EXPECT_EQ(byName.IsConstructible(), c.constructible);
  if (c.baseName.empty()) {
    EXPECT_FALSE(byName.BaseType());
  } else {
    EXPECT_EQ(byName.BaseType(), app->GetXamlType(c.baseName));
  }
}

// Names match exactly, including case, so corvanta.mainpage is unknown. A real framework type such
// as Button is unknown too, because the table does not list it. Page and UserControl are known but
// cannot be constructed through their entries.
INSTANTIATE_TEST_SUITE_P(Table, TypeTableTest,
                         ::testing::Values(TypeCase{"Corvanta.MainPage", true, true, "Windows.UI.Xaml.Controls.Page"},
                                           TypeCase{"Windows.UI.Xaml.Controls.Page", true, false, ""},
                                           TypeCase{"Windows.UI.Xaml.Controls.UserControl", true, false, ""},
                                           TypeCase{"", false, false, ""},
                                           TypeCase{"Windows.UI.Xaml.Controls.Button", false, false, ""},
                                           TypeCase{"corvanta.mainpage", false, false, ""},
                                           TypeCase{"Corvanta.App", false, false, ""}),
                         [](auto const& param) {
                           // A case name must not be empty or contain dots. The suffix also keeps
                           // Corvanta_MainPage and corvanta_mainpage_Unknown apart by more than
                           // their case.
                           std::string name = param.param.name.empty() ? "Empty" : param.param.name;
                           std::replace(name.begin(), name.end(), '.', '_');
                           return name + (param.param.known ? "" : "_Unknown");
                         });

TEST_F(AppTest, ThePageEntryIsALocalTypeAndEachActivationMakesANewPage) {
  StartApp(OptionsFor(package));
  auto app = TheApp(host);
  auto entry = app->GetXamlType("Corvanta.MainPage");
  ASSERT_TRUE(get_self<Corvanta::XamlUserType>(entry));
  EXPECT_TRUE(get_self<Corvanta::XamlUserType>(entry)->IsLocalType());
  // Both pages are made in one call on the UI thread and handed back as a pair, to be compared
  // with each other below.
  auto pages = host.RunOnUi([&] { return std::make_pair(entry.ActivateInstance(), entry.ActivateInstance()); });
  EXPECT_TRUE(get_self<Corvanta::MainPage>(pages.first));
  EXPECT_TRUE(get_self<Corvanta::MainPage>(pages.second));
  EXPECT_FALSE(pages.first == pages.second);
  host.RunOnUi([&] { pages = {}; });  // pages belong to the UI thread
}

TEST_F(AppTest, XmlnsDefinitionsAreEmpty) {
  StartApp(OptionsFor(package));
  EXPECT_TRUE(TheApp(host)->GetXmlnsDefinitions().empty());
}

TEST(TypeInfoProvider, OverlappingFirstQueriesShareOneProvider) {
  // Not made through Application::Start, so it is not the running application; its
  // provider does not exist until the first query.
  for (int round = 0; round < 20; ++round) {
    // A new App for each round, because a provider is created once per App and the overlap can
    // only happen on its first query.
    auto app = std::make_shared<Corvanta::App>();
    std::atomic<bool> go{false};
    // Sized before the threads start, so that each thread writes its own element and the vector
    // never reallocates under them.
    std::vector<Markup::IXamlType> answers(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < answers.size(); ++i) {
      // The index is captured by value because the loop goes on changing it. Threads wait for the
      // flag so that their queries start close together; odd ones ask for the page, even ones for
      // its base type.
      threads.emplace_back([&, i] {
        while (!go.load()) std::this_thread::yield();
        answers[i] = app->GetXamlType(i % 2 ? hstring("Corvanta.MainPage") : hstring("Windows.UI.Xaml.Controls.Page"));
      });
    }
    go = true;
    for (auto& t : threads) t.join();
    for (std::size_t i = 0; i < answers.size(); ++i) {
      ASSERT_TRUE(answers[i]);
      // Elements 0 and 1 serve as the reference for the even and odd queries: answer 5 is compared
      // with answer 1, answer 4 with answer 0. A second provider would give a different entry.
      EXPECT_EQ(answers[i], answers[i % 2]) << "query " << i << " of round " << round;
    }
    EXPECT_EQ(answers[1].BaseType(), answers[0]);
  }
}

}  // namespace
}  // namespace corvanta_test
