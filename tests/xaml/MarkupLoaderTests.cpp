// The markup loader: errors name the file, the line and the problem; the application's
// page builds the tree it describes and connects its points in the documented order; item
// templates bind each item and connect per presentation while holding the page weakly.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/PropertyValue.h"
#include "platform/xaml/BindingSource.h"
#include "platform/xaml/Button.h"
#include "platform/xaml/ComponentConnector.h"
#include "platform/xaml/DataTemplate.h"
#include "platform/xaml/Image.h"
#include "platform/xaml/ListView.h"
#include "platform/xaml/MarkupLoader.h"
#include "platform/xaml/Page.h"
#include "platform/xaml/Panel.h"
#include "platform/xaml/TextBlock.h"
#include "support/HresultAssert.h"
#include "support/UiThread.h"

namespace {

using namespace winrt;
using corvanta_test::UiThread;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using winrt::Windows::Foundation::IInspectable;

// Loads markup files through MarkupLoader into a test page and checks either the tree that results
// or the error thrown. Work on pages and elements is passed to the fixture's UiThread with ui.Run,
// which hands results and exceptions back to the test thread. RecordingPage writes each Connect
// call into a ConnectionLog shared with the fixture, so a test compares plain strings for order
// and object pointers for identity. Templates are realised separately by calling LoadContent on a
// list's ItemTemplate, and only then do their connection points reach the log.
std::filesystem::path const kFixtures = MARKUP_FIXTURES;
// The tests below hard-code this page's shape: three children, connection ids 1 to 3 outside the
// template and 4 inside it. Editing the application's markup can therefore require changing the
// expectations here.
std::filesystem::path const kMainPage = APP_MARKUP;

// The longest int64 text is 20 characters, sign included, so 24 always suffice and the error code
// can be ignored. to_chars writes no terminator, which is why the string is built from the begin
// and end pointers.
std::string Decimal(std::int64_t value) {
  std::array<char, 24> digits{};
  auto [end, ec] = std::to_chars(digits.data(), digits.data() + digits.size(), value);
  (void)ec;
  return std::string(digits.data(), end);
}

// Tries the kinds in turn and the first successful cast wins, so a class derived from another
// listed one would have to be tested before its base. A null pointer fails each cast and also ends
// as the unknown kind.
std::string KindOf(impl::Object const* object) {
  if (dynamic_cast<impl::Page const*>(object)) return "Page";
  if (dynamic_cast<impl::StackPanel const*>(object)) return "StackPanel";
  if (dynamic_cast<impl::Grid const*>(object)) return "Grid";
  if (dynamic_cast<impl::TextBlock const*>(object)) return "TextBlock";
  if (dynamic_cast<impl::Button const*>(object)) return "Button";
  if (dynamic_cast<impl::ListView const*>(object)) return "ListView";
  if (dynamic_cast<impl::Image const*>(object)) return "Image";
  return "(unknown kind)";
}

// "3 Button LoadFeaturedButton"; a panel adds how many children it had at that moment.
std::string Describe(std::int32_t id, IInspectable const& target) {
  auto* object = target.get_abi().get();
  std::string text = Decimal(id) + " " + KindOf(object);
  // The space is added even when the name is empty, so an unnamed list with id 2 reads "2 ListView
  // " with a trailing blank. The expected strings rely on that.
  if (auto* element = dynamic_cast<impl::FrameworkElement*>(object)) text += " " + element->Name();
  // The count reveals when Connect ran: [0] means before the children were added, [2] after two
  // were in place.
  if (auto* panel = dynamic_cast<impl::Panel*>(object)) text += " [" + Decimal(panel->Children().size()) + "]";
  return text;
}

// What the page's Connect saw; it outlives the page, so a test can look after the page is gone.
struct ConnectionLog {
  std::vector<std::string> entries;
  // Strong references to the connected elements, kept so that tests can compare identity. They
  // hold elements alive after the page has gone, until the log is cleared or destroyed.
  std::vector<IInspectable> targets;
  // The ids seen in these tests start at 1, so the default of 0 refuses none of them.
  std::int32_t refuse = 0;  // Connect of this id throws
};

class RecordingPage final : public Windows::UI::Xaml::Controls::PageT<RecordingPage>, public impl::IComponentConnector {
 public:
  explicit RecordingPage(std::shared_ptr<ConnectionLog> log) : m_log(std::move(log)) {}

  void Connect(std::int32_t connectionId, IInspectable const& target) override {
    // Recorded before the refusal check, so the refused id is still logged: with refuse set to 2,
    // the log ends with entry 2.
    m_log->entries.push_back(Describe(connectionId, target));
    m_log->targets.push_back(target);
    if (connectionId == m_log->refuse) {
      throw hresult_error(E_FAIL, "the page refused connection " + Decimal(connectionId));
    }
  }

 private:
  std::shared_ptr<ConnectionLog> m_log;
};

// A page without a connector: the markup still builds its tree.
class PlainPage final : public Windows::UI::Xaml::Controls::PageT<PlainPage> {};

// A list item as the catalogue gives it: named properties; an absent one is null.
class Record final : public impl::Object, public impl::IBindingSource {
 public:
  // The transparent comparator std::less<> lets GetBindingValue search by string_view without
  // first building a std::string.
  explicit Record(std::map<std::string, IInspectable, std::less<>> values) : m_values(std::move(values)) {}
  IInspectable GetBindingValue(std::string_view property) const override {
    auto found = m_values.find(property);
    // An absent property and one stored as null give the same result, so a caller cannot tell them
    // apart.
    return found == m_values.end() ? IInspectable() : found->second;
  }

 private:
  std::map<std::string, IInspectable, std::less<>> m_values;
};

template <class T>
T& As(std::shared_ptr<impl::UIElement> const& element) {
  // The returned reference does not own the element; the tree or a local shared_ptr must outlive
  // its use. A null element fails the cast as well, and the exception then fails the test with a
  // message instead of crashing it.
  auto* typed = dynamic_cast<T*>(element.get());
  if (!typed) throw std::runtime_error("the element is a " + KindOf(element.get()) + ", not of the expected kind");
  return *typed;
}

// Substitutes a readable marker when the content does not unbox to a string, so a failed
// comparison shows what went wrong.
hstring ContentText(impl::ContentControl const& control) {
  auto text = try_unbox_value<hstring>(control.Content());
  return text ? *text : "(content is not a string)";
}

class MarkupLoaderTest : public ::testing::Test {
 protected:
  // Makes a recording page and loads `file` into it, on the UI thread.
  std::shared_ptr<RecordingPage> Load(std::filesystem::path const& file) {
    // The page is both created and loaded inside one Run. If loading throws, the exception comes
    // out of this call and no page is returned, so tests that need the page after a failure create
    // it themselves.
    return ui.Run([&] {
      auto page = make_self<RecordingPage>(log);
      impl::MarkupLoader::LoadComponent(IInspectable(page), file);
      return page;
    });
  }

  // Relies on the list being the second child of the page's panel. Gives null if that child is
  // another kind, and throws if there are too few children. Call it inside ui.Run, as the tests
  // here do.
  static std::shared_ptr<impl::ListView> FeaturedList(RecordingPage const& page) {
    auto& panel = As<impl::StackPanel>(page.Content());
    return std::dynamic_pointer_cast<impl::ListView>(panel.Children().at(1));
  }

  // Declared before the log so that it is destroyed after it: the elements kept in the log's
  // targets are released while the UI thread object still exists.
  UiThread ui;
  std::shared_ptr<ConnectionLog> log = std::make_shared<ConnectionLog>();
};

// ---------------------------------------------------------------------------------------
// Bad markup: the code, the file and line, and what is wrong. Nothing is connected and
// the page gets no content, since the whole file is checked before anything is built.

struct BadMarkup {
  char const* file;
  hresult code;
  int line;  // 0: the message names no line
  char const* problem;
};

class BadMarkupTest : public MarkupLoaderTest, public ::testing::WithParamInterface<BadMarkup> {};

TEST_P(BadMarkupTest, FailsNamingFileLineAndProblem) {
  auto const& bad = GetParam();
  auto file = kFixtures / bad.file;
  // Created outside the try block so that it can still be inspected once loading has failed.
  auto page = ui.Run([&] { return make_self<RecordingPage>(log); });
  try {
    ui.Run([&] { impl::MarkupLoader::LoadComponent(IInspectable(page), file); });
    ADD_FAILURE() << bad.file << " loaded without an error";
  } catch (hresult_error const& e) {
    EXPECT_EQ(FormatHresult(e.code()), FormatHresult(bad.code)) << e.message();
    // With a line number the message must contain, for example, "malformed.xaml:5: "; with 0 it
    // must contain the general prefix and the full path instead. The problem text is searched for
    // separately, so wording between the two parts is free to change.
    auto where = bad.line > 0 ? std::string(bad.file) + ":" + Decimal(bad.line) + ": "
                              : "cannot load the page markup: " + file.string();
    EXPECT_THAT(e.message(), AllOf(HasSubstr(where), HasSubstr(bad.problem)));
  }
  EXPECT_THAT(log->entries, IsEmpty());
  // Reached after a caught error and also after an unexpected success, since ADD_FAILURE does not
  // leave the test.
  EXPECT_EQ(ui.Run([&] { return page->Content(); }), nullptr);
}

// Test names come from the file name without its extension, because a dot is not valid in a
// parameterised test name. Names must be unique, so a file can be listed only once. The
// missing.xaml entry needs that file to stay absent from the fixtures folder.
INSTANTIATE_TEST_SUITE_P(
    Files, BadMarkupTest,
    ::testing::Values(
        BadMarkup{"malformed.xaml", E_XAMLPARSEFAILED, 5, "mismatch"},
        BadMarkup{"unknown_element.xaml", E_XAMLPARSEFAILED, 5, "unknown element 'Slider'"},
        BadMarkup{"other_namespace.xaml", E_XAMLPARSEFAILED, 4, "unknown element 'local:TextBlock'"},
        BadMarkup{"redeclared_namespace.xaml", E_XAMLPARSEFAILED, 6,
                  "its namespace 'using:Corvanta' is not the XAML presentation namespace"},
        BadMarkup{"unknown_attribute.xaml", E_XAMLPARSEFAILED, 5, "unknown attribute 'Colour' on TextBlock"},
        BadMarkup{"repeated_attribute.xaml", E_XAMLPARSEFAILED, 3, "'Text' is given twice on TextBlock"},
        BadMarkup{"undeclared_prefix.xaml", E_XAMLPARSEFAILED, 3, "prefix 'd' of 'd:Text' is not declared"},
        BadMarkup{"bad_item_click_enabled.xaml", E_XAMLPARSEFAILED, 3,
                  "bad value 'yes' for IsItemClickEnabled on ListView: expected True or False"},
        BadMarkup{"bad_margin.xaml", E_XAMLPARSEFAILED, 3, "bad value '8,8,8' for Margin on StackPanel"},
        BadMarkup{"bad_event_handler.xaml", E_XAMLPARSEFAILED, 3, "bad value 'Go Now' for Click on Button"},
        BadMarkup{"binding_outside_template.xaml", E_XAMLPARSEFAILED, 4,
                  "bindings are only allowed inside an item template"},
        BadMarkup{"bindable_only.xaml", E_XAMLPARSEFAILED, 6, "Margin on TextBlock cannot be bound"},
        BadMarkup{"compiled_binding.xaml", E_XAMLPARSEFAILED, 6, "compiled bindings are not supported"},
        BadMarkup{"unknown_extension.xaml", E_XAMLPARSEFAILED, 3, "unknown markup extension 'StaticResource'"},
        BadMarkup{"template_two_children.xaml", E_XAMLPARSEFAILED, 7, "DataTemplate must hold exactly one element"},
        BadMarkup{"template_two_templates.xaml", E_XAMLPARSEFAILED, 8, "must hold exactly one DataTemplate"},
        BadMarkup{"template_outside_list.xaml", E_XAMLPARSEFAILED, 4,
                  "DataTemplate is allowed only inside ListView.ItemTemplate"},
        BadMarkup{"duplicate_name.xaml", E_XAMLPARSEFAILED, 5, "the name 'Title' is already used on line 4"},
        BadMarkup{"root_not_page.xaml", E_XAMLPARSEFAILED, 1, "the root element must be Page, not Grid"},
        BadMarkup{"page_two_children.xaml", E_XAMLPARSEFAILED, 4, "Page holds one element"},
        BadMarkup{"text_content.xaml", E_XAMLPARSEFAILED, 4, "text is not allowed inside StackPanel"},
        BadMarkup{"button_child.xaml", E_XAMLPARSEFAILED, 4, "Button cannot hold elements"},
        BadMarkup{"class_not_on_root.xaml", E_XAMLPARSEFAILED, 3, "x:Class is allowed only on the root element"},
        BadMarkup{"missing.xaml", E_FILE_NOT_FOUND, 0, "does not exist"}),
    [](auto const& test) { return std::filesystem::path(test.param.file).stem().string(); });

TEST_F(MarkupLoaderTest, ComponentMustBeAPageOnItsUiThread) {
  EXPECT_THROW_HRESULT(ui.Run([] { impl::MarkupLoader::LoadComponent(nullptr, kMainPage); }), E_POINTER, "null page");
  EXPECT_THROW_HRESULT(
      ui.Run([] { impl::MarkupLoader::LoadComponent(IInspectable(make_self<impl::TextBlock>()), kMainPage); }),
      E_NOINTERFACE, "not a Page or UserControl");
  // Made on the UI thread, so the call below, which deliberately skips ui.Run, is wrong only in
  // the thread it comes from.
  auto page = ui.Run([&] { return make_self<RecordingPage>(log); });
  EXPECT_THROW_HRESULT(impl::MarkupLoader::LoadComponent(IInspectable(page), kMainPage), RPC_E_WRONG_THREAD, "");
  EXPECT_THAT(log->entries, IsEmpty());
}

// ---------------------------------------------------------------------------------------
// The application's page.

TEST_F(MarkupLoaderTest, MainPageBuildsItsTreeAndConnectsPageElementsInOrder) {
  auto page = Load(kMainPage);
  // The template's button is not listed: loading the page does not realise the template, so its id
  // 4 appears only after LoadContent.
  EXPECT_THAT(log->entries,
              ElementsAre("1 TextBlock AppVersionLabel", "2 ListView ListViewFeatured", "3 Button LoadFeaturedButton"));

  ui.Run([&] {
    auto& panel = As<impl::StackPanel>(page->Content());
    auto children = panel.Children();
    // ASSERT needs a void function and returns only from this lambda. It guards the indexing below
    // against a tree of another size.
    ASSERT_EQ(children.size(), 3u);
    // Connect was handed the very elements of the tree.
    for (std::size_t i = 0; i < children.size(); ++i) EXPECT_EQ(log->targets.at(i).get_abi(), children[i]);
    EXPECT_EQ(As<impl::TextBlock>(children[0]).Name(), "AppVersionLabel");
    auto& list = As<impl::ListView>(children[1]);
    EXPECT_TRUE(list.IsItemClickEnabled());
    EXPECT_NE(list.ItemTemplate(), nullptr);
    auto& load = As<impl::Button>(children[2]);
    EXPECT_EQ(ContentText(load), "Load featured apps");
  });
}

TEST_F(MarkupLoaderTest, ConnectThatThrowsLeavesLoadComponent) {
  // Must be set before Load, because Connect runs during loading. Entry 3 is missing from the
  // expected log, which shows that the exception stops the load at once.
  log->refuse = 2;
  EXPECT_THROW_HRESULT(Load(kMainPage), E_FAIL, "the page refused connection 2");
  EXPECT_THAT(log->entries, ElementsAre("1 TextBlock AppVersionLabel", "2 ListView ListViewFeatured"));
}

// Page points are connected as they are made (before their children), template points
// once their presentation is complete; the template's are numbered after all the page's.
TEST_F(MarkupLoaderTest, PointsAreNumberedPageFirstThenTemplatesInDocumentOrder) {
  auto page = Load(kFixtures / "connection_points.xaml");
  // Outer is logged with [0] although the page's panel has children later, which proves it was
  // connected before they were added.
  EXPECT_THAT(log->entries, ElementsAre("1 StackPanel Outer [0]", "2 ListView ", "3 Button Inner", "4 Image Picture"));

  ui.Run([&] {
    auto& panel = As<impl::StackPanel>(page->Content());
    auto& list = As<impl::ListView>(panel.Children().at(1));
    // A null item is enough here, since numbering and connection do not depend on the data.
    list.ItemTemplate()->LoadContent(nullptr);
  });
  // The log was not cleared, so the first four entries repeat. Row already counts two children,
  // unlike Outer above. Entry 6 reuses the name Outer from the page, so names inside a template do
  // not clash with those outside it.
  EXPECT_THAT(log->entries, ElementsAre("1 StackPanel Outer [0]", "2 ListView ", "3 Button Inner", "4 Image Picture",
                                        "5 StackPanel Row [2]", "6 TextBlock Outer", "7 Button "));
}

TEST_F(MarkupLoaderTest, LiteralValuesAreAppliedAndDesignTimeMarkupIsIgnored) {
  auto page = Load(kFixtures / "literal_values.xaml");
  EXPECT_THAT(log->entries, IsEmpty());
  ui.Run([&] {
    EXPECT_EQ(unbox_value<hstring>(page->Tag()), "page tag");
    auto& panel = As<impl::StackPanel>(page->Content());
    EXPECT_EQ(panel.Orientation(), impl::PanelOrientation::Horizontal);
    EXPECT_EQ(unbox_value<hstring>(panel.Tag()), "panel tag");
    auto children = panel.Children();
    ASSERT_EQ(children.size(), 4u);  // the d:TextBlock is the designer's
    // The braces must arrive as ordinary text rather than be parsed as a markup extension.
    EXPECT_EQ(As<impl::TextBlock>(children[0]).Text(), "{not a binding}");
    auto& button = As<impl::Button>(children[1]);
    EXPECT_EQ(ContentText(button), "Go");
    // A literal Tag is the text as written, never a number.
    EXPECT_EQ(try_unbox_value<hstring>(button.Tag()), hstring("7"));
    // Pairs with the main page's list, where the same property is expected to be true, so both
    // literals are covered.
    EXPECT_FALSE(As<impl::ListView>(children[2]).IsItemClickEnabled());
    EXPECT_EQ(As<impl::Image>(children[3]).Source(), "ms-appx:///icon.png");
  });
}

TEST_F(MarkupLoaderTest, PageWithoutConnectorStillGetsItsTree) {
  // The page is a local of this lambda, so it is released on return while the presentation lives
  // on. Reading the text in a second Run shows that the bound value does not depend on the page.
  auto presentation = ui.Run([] {
    auto page = make_self<PlainPage>();
    impl::MarkupLoader::LoadComponent(IInspectable(page), kMainPage);
    auto& panel = As<impl::StackPanel>(page->Content());
    auto item = make_self<Record>(std::map<std::string, IInspectable, std::less<>>{{"name", box_value("Paint")}});
    return As<impl::ListView>(panel.Children().at(1)).ItemTemplate()->LoadContent(IInspectable(item));
  });
  ui.Run([&] { EXPECT_EQ(As<impl::TextBlock>(As<impl::StackPanel>(presentation).Children().at(0)).Text(), "Paint"); });
}

// ---------------------------------------------------------------------------------------
// The item template.

struct ItemCase {
  char const* label;
  // A factory rather than a ready item, so that the item is created inside ui.Run, on the thread
  // that uses it.
  std::function<IInspectable()> makeItem;
  hstring name, author, icon;
  std::function<void(IInspectable const& item, IInspectable const& tag)> checkTag;
};

TEST_F(MarkupLoaderTest, TemplateBindsEachItemAndConnectsItsButton) {
  using Values = std::map<std::string, IInspectable, std::less<>>;
  // Created once and captured by value, so the record and the tag check share one boxed object and
  // can be compared with each other.
  IInspectable const id = box_value(std::int32_t{42});
  std::vector<ItemCase> const cases{
      {"strings and an int32 id",
       [id] {
         return IInspectable(make_self<Record>(Values{{"name", box_value("Paint")},
                                                      {"author", box_value("Corva Labs")},
                                                      {"icon", box_value("https://127.0.0.1/paint.png")},
                                                      {"id", id}}));
       },
       "Paint", "Corva Labs", "https://127.0.0.1/paint.png",
       [id](IInspectable const&, IInspectable const& tag) {
         EXPECT_EQ(tag, id);  // the boxed value itself, an int32
         EXPECT_EQ(try_unbox_value<std::int32_t>(tag), 42);
       }},
      {"an int32 text, absent and null values",
       [] {
         // Covers three paths at once: the number -1234 becomes the text "-1234", the absent
         // author becomes empty text, and the null icon becomes an empty source.
         return IInspectable(
             make_self<Record>(Values{{"name", box_value(std::int32_t{-1234})}, {"icon", nullptr}, {"id", nullptr}}));
       },
       "-1234", "", "", [](IInspectable const&, IInspectable const& tag) { EXPECT_FALSE(tag); }},
      {"an item that is no binding source", [] { return box_value("just a string"); }, "", "", "",
       [](IInspectable const&, IInspectable const& tag) { EXPECT_FALSE(tag); }},
  };

  auto page = Load(kMainPage);
  auto list = ui.Run([&] { return FeaturedList(*page); });
  for (auto const& c : cases) {
    SCOPED_TRACE(c.label);
    // Without clearing, entries from the previous case would remain and the single-entry check
    // below would fail from the second case on.
    log->entries.clear();
    log->targets.clear();
    ui.Run([&] {
      auto item = c.makeItem();
      auto presentation = list->ItemTemplate()->LoadContent(item);
      auto children = As<impl::StackPanel>(presentation).Children();
      // A failure leaves only this lambda; the loop goes on to the next case.
      ASSERT_EQ(children.size(), 4u);
      EXPECT_EQ(As<impl::TextBlock>(children[0]).Text(), c.name);
      EXPECT_EQ(As<impl::TextBlock>(children[1]).Text(), c.author);
      EXPECT_EQ(As<impl::Image>(children[2]).Source(), c.icon);
      auto& install = As<impl::Button>(children[3]);
      EXPECT_EQ(ContentText(install), "Install");
      c.checkTag(item, install.Tag());
      // The id is 4 for each of the three presentations, since it belongs to the place in the
      // markup and not to the object created from it.
      EXPECT_THAT(log->entries, ElementsAre("4 Button InstallButton"));
      ASSERT_EQ(log->targets.size(), 1u);
      EXPECT_EQ(log->targets[0].get_abi(), children[3]);
    });
  }
}

TEST_F(MarkupLoaderTest, ConnectThatThrowsInsideTemplateLeavesLoadContent) {
  // Loading the page still succeeds, because only ids 1 to 3 are connected then. The refusal takes
  // effect when the template is realised.
  log->refuse = 4;
  auto page = Load(kMainPage);
  EXPECT_THROW_HRESULT(ui.Run([&] { FeaturedList(*page)->ItemTemplate()->LoadContent(nullptr); }), E_FAIL,
                       "the page refused connection 4");
}

TEST_F(MarkupLoaderTest, TemplateHoldsThePageWeakly) {
  auto page = Load(kMainPage);
  // Holds the template on its own, so that it stays usable after the page is destroyed.
  auto itemTemplate = ui.Run([&] { return FeaturedList(*page)->ItemTemplate(); });
  std::weak_ptr<RecordingPage> weakPage = page;
  // Drops the last strong reference on the UI thread, so the page is destroyed there.
  ui.Run([&] { page.reset(); });
  // Stops the test if the page survives, as the later checks would then prove nothing. The log's
  // targets still hold the page's three connected elements here, so expiry also shows that those
  // do not own the page.
  ASSERT_TRUE(weakPage.expired()) << "something in the page's tree keeps the page alive";
  // Removes the three entries made while loading, leaving only what LoadContent might add.
  log->entries.clear();

  auto text = ui.Run([&] {
    auto item = make_self<Record>(std::map<std::string, IInspectable, std::less<>>{{"name", box_value("Paint")}});
    auto presentation = itemTemplate->LoadContent(IInspectable(item));
    // The lambda returns by value, so the text is copied out before the presentation is released.
    return As<impl::TextBlock>(As<impl::StackPanel>(presentation).Children().at(0)).Text();
  });
  EXPECT_EQ(text, "Paint");
  // With the page gone, LoadContent still builds and binds the item but skips Connect without
  // raising an error.
  EXPECT_THAT(log->entries, IsEmpty());
  // Gives up the test's reference on the UI thread instead of letting it go on the test thread at
  // the end of the scope.
  ui.Run([&] { itemTemplate.reset(); });
}

}  // namespace
