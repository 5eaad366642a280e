// The element tree's contracts: thread affinity, handles, the list's items and their
// presentations, clicks, frame navigation and the window.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/foundation/PropertyValue.h"
#include "platform/foundation/Strings.h"
#include "platform/threading/Dispatcher.h"
#include "platform/xaml/Button.h"
#include "platform/xaml/DataTemplate.h"
#include "platform/xaml/Frame.h"
#include "platform/xaml/Image.h"
#include "platform/xaml/ListView.h"
#include "platform/xaml/Page.h"
#include "platform/xaml/Panel.h"
#include "platform/xaml/TextBlock.h"
#include "platform/xaml/Window.h"
#include "platform/xaml/XamlMetadata.h"
#include "support/ErrorSink.h"
#include "support/HresultAssert.h"
#include "support/UiThread.h"

namespace {

using namespace winrt;
using namespace winrt::Windows::UI::Xaml;
using namespace winrt::Windows::UI::Xaml::Controls;
using corvanta_test::ScopedErrorSink;
using corvanta_test::UiThread;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using winrt::Windows::Foundation::IInspectable;
using winrt::Windows::UI::Xaml::Interop::TypeKind;
using winrt::Windows::UI::Xaml::Interop::TypeName;
using winrt::Windows::UI::Xaml::Navigation::NavigationFailedEventArgs;
using Elements = std::vector<std::shared_ptr<impl::UIElement>>;

class TestPage final : public PageT<TestPage> {
 public:
  // Records whether the page can already reach its own owner while it is being constructed, which
  // an ordinary shared_from_this cannot offer. The expired check comes first, so a strong pointer
  // is asked for only when an owner exists.
  TestPage() : m_selfInConstructor(!get_weak().expired() && get_strong().get() == this) {}
  bool SelfInConstructor() const { return m_selfInConstructor; }

 private:
  bool m_selfInConstructor;
};

// Must run on a UI thread, because it creates an element and writes its text. The templates below
// use it to make presentations.
std::shared_ptr<impl::TextBlock> MakeText(hstring text) {
  auto block = make_self<impl::TextBlock>();
  block->Text(std::move(text));
  return block;
}

// Gives a marker text for null or for another kind of element, so a wrong element shows up as a
// failed comparison instead of a crash. Reading the text needs the element's own thread.
hstring TextOf(std::shared_ptr<impl::UIElement> const& element) {
  auto* block = dynamic_cast<impl::TextBlock*>(element.get());
  return block ? block->Text() : "(not a text block)";
}

// Turns a handle into a shared pointer to the element behind it, with shared ownership. The result
// is null when the handle is null or holds something other than an element.
std::shared_ptr<impl::UIElement> ElementOf(IInspectable const& handle) {
  return std::dynamic_pointer_cast<impl::UIElement>(handle.get_abi());
}

// AppendVisualChildren adds to the vector it is given, so each call starts from an empty one.
Elements VisualChildren(impl::UIElement const& element) {
  Elements children;
  element.AppendVisualChildren(children);
  return children;
}

// ---------------------------------------------------------------------------------------
// Thread affinity

// One of each kind of element, made on the UI thread.
struct Tree {
  // The handles start as null because a default-constructed handle creates its element. With null,
  // an empty Tree creates nothing, and Make decides when and on which thread the elements come
  // into being.
  TextBlock text{nullptr};
  Image image{nullptr};
  Button button{nullptr};
  StackPanel stack{nullptr};
  Grid grid{nullptr};
  ListView list{nullptr};
  Frame frame{nullptr};
  Page page{nullptr};
  Window window{nullptr};
  // Held by its implementation pointer, which is also how the tests call LoadContent.
  std::shared_ptr<impl::DataTemplate> itemTemplate;

  // Has to be run on a UI thread; the tests pass it to UiThread::Run and take the finished tree
  // back to their own thread.
  static Tree Make() {
    Tree tree;
    tree.text = TextBlock();
    tree.image = Image();
    tree.button = Button();
    tree.stack = StackPanel();
    tree.grid = Grid();
    tree.list = ListView();
    // One item is enough to make index 0 valid, so Realize(0) and RaiseItemClick(0) succeed when
    // they are repeated on the right thread.
    tree.list.Items().Append(box_value("first"));
    tree.frame = Frame();
    // A Page handle on a TestPage object. Errors about this page name the derived type, which is
    // why its wrong-thread case expects "TestPage".
    tree.page = make<Page, TestPage>();
    // A window is given its dispatcher explicitly, so this line too depends on running on the UI
    // thread that will own it.
    tree.window = make<Window, impl::Window>(impl::Dispatcher::ForCurrentThread());
    // The factory ignores its argument, so the wrong-thread case can pass null to LoadContent and
    // still succeed on the right thread.
    tree.itemTemplate = make_self<impl::DataTemplate>([](IInspectable const&) { return MakeText("x"); });
    return tree;
  }
};

struct WrongThreadCase {
  char const* name;
  char const* kind;  // what the message names
  // Runs twice in a test, first on a wrong thread and then on the tree's own, so the first run
  // must fail before it changes anything.
  std::function<void(Tree const&)> use;
};

// A plain thread has no dispatcher at all, while the other UI thread has one of its own. The
// second caller shows that the check asks for the element's own thread and not just for some UI
// thread.
enum class Caller { ThreadWithoutDispatcher, OtherUiThread };

// Each use must be valid in itself, because the test repeats it on the tree's thread and expects
// no exception there. A use that fails for another reason would break that second half.
std::vector<WrongThreadCase> const kWrongThreadCases = {
    {"TextBlockTextRead", "TextBlock", [](Tree const& tree) { (void)tree.text.Text(); }},
    {"TextBlockTextWrite", "TextBlock", [](Tree const& tree) { tree.text.Text("changed"); }},
    {"ImageSource", "Image", [](Tree const& tree) { tree.image.Source("ms-appx:///icon.png"); }},
    {"ElementName", "Image", [](Tree const& tree) { tree.image.Name("Icon"); }},
    {"ElementTag", "Button", [](Tree const& tree) { (void)tree.button.Tag(); }},
    {"ButtonContent", "Button", [](Tree const& tree) { tree.button.Content(box_value("Load")); }},
    {"ButtonClickSubscribe", "Button",
     [](Tree const& tree) { tree.button.Click([](IInspectable const&, RoutedEventArgs const&) {}); }},
    {"ButtonRaiseClick", "Button", [](Tree const& tree) { get_self<impl::ButtonBase>(tree.button)->RaiseClick(); }},
    {"StackPanelOrientation", "StackPanel", [](Tree const& tree) { tree.stack.Orientation(Orientation::Horizontal); }},
    {"PanelChildrenSize", "StackPanel", [](Tree const& tree) { (void)tree.stack.Children().Size(); }},
    {"PanelChildrenAppend", "Grid", [](Tree const& tree) { tree.grid.Children().Append(tree.text); }},
    {"VisualChildren", "Grid", [](Tree const& tree) { (void)VisualChildren(*get_self<impl::UIElement>(tree.grid)); }},
    {"ListItemsSize", "ListView", [](Tree const& tree) { (void)tree.list.Items().Size(); }},
    {"ListItemsAppend", "ListView", [](Tree const& tree) { tree.list.Items().Append(box_value(1)); }},
    {"ListRealize", "ListView", [](Tree const& tree) { (void)get_self<impl::ItemsControl>(tree.list)->Realize(0); }},
    {"ListItemClickEnabled", "ListView", [](Tree const& tree) { tree.list.IsItemClickEnabled(true); }},
    {"ListRaiseItemClick", "ListView",
     [](Tree const& tree) { get_self<impl::ListViewBase>(tree.list)->RaiseItemClick(0); }},
    {"FrameNavigate", "Frame",
     [](Tree const& tree) {
       (void)tree.frame.Navigate(TypeName{"Tests.Main", TypeKind::Custom});
     }},
    {"PageContent", "TestPage", [](Tree const& tree) { (void)tree.page.Content(); }},
    {"TemplateLoadContent", "DataTemplate", [](Tree const& tree) { (void)tree.itemTemplate->LoadContent(nullptr); }},
    {"WindowContent", "Window", [](Tree const& tree) { (void)tree.window.Content(); }},
    {"WindowActivate", "Window", [](Tree const& tree) { tree.window.Activate(); }},
};

class WrongThreadTest : public ::testing::TestWithParam<std::tuple<WrongThreadCase, Caller>> {};

// Makes a tree on one UI thread, tries the use from the chosen wrong thread, and then repeats it
// on the right one. The repetition proves that the thread alone caused the error.
TEST_P(WrongThreadTest, UseOffTheElementsThreadFails) {
  auto const& useCase = std::get<0>(GetParam());
  auto const caller = std::get<1>(GetParam());
  ScopedErrorSink errors;  // a navigation without type information reports itself
  UiThread ui;
  // The handles may be held by the test thread; only their use is checked. Being declared after
  // ui, they are released before the UI thread's object goes.
  Tree const tree = ui.Run(&Tree::Make);
  // For the first case this gives "TextBlock belongs to the UI thread".
  std::string const expected = std::string(useCase.kind) + " belongs to the UI thread";

  if (caller == Caller::ThreadWithoutDispatcher) {
    // The test thread itself serves as the thread without a dispatcher, so the use is called
    // directly.
    EXPECT_THROW_HRESULT(useCase.use(tree), RPC_E_WRONG_THREAD, expected);
  } else {
    UiThread other;
    // The expectation stands around Run, so it also relies on Run handing an exception from its
    // thread back to the caller.
    EXPECT_THROW_HRESULT(other.Run([&] { useCase.use(tree); }), RPC_E_WRONG_THREAD, expected);
  }
  // The same use on the element's own thread works.
  EXPECT_NO_THROW(ui.Run([&] { useCase.use(tree); }));
}

// Combine pairs each of the 22 uses with both callers, which makes 44 tests.
INSTANTIATE_TEST_SUITE_P(Elements, WrongThreadTest,
                         ::testing::Combine(::testing::ValuesIn(kWrongThreadCases),
                                            ::testing::Values(Caller::ThreadWithoutDispatcher, Caller::OtherUiThread)),
                         [](auto const& param) {
                           // The suffix keeps the two tests of one use apart, since GoogleTest
                           // requires unique names within a suite.
                           return std::string(std::get<0>(param.param).name) +
                                  (std::get<1>(param.param) == Caller::OtherUiThread ? "_FromOtherUiThread"
                                                                                     : "_FromPlainThread");
                         });

struct CreationCase {
  char const* name;
  // A function and not a ready element, because creating the element is the very step that must
  // fail.
  std::function<void()> create;
};

class CreationOffUiThreadTest : public ::testing::TestWithParam<CreationCase> {};

// Runs on the test thread, which has no dispatcher.
TEST_P(CreationOffUiThreadTest, Fails) {
  EXPECT_THROW_HRESULT(GetParam().create(), RPC_E_WRONG_THREAD, "UI elements can only be created on the UI thread");
}

// DataTemplate is in the list though it is no visual element. It gets a null factory, and the
// thread error still comes first; on a UI thread the missing factory is reported only by
// LoadContent.
INSTANTIATE_TEST_SUITE_P(
    Elements, CreationOffUiThreadTest,
    ::testing::Values(CreationCase{"TextBlock", [] { TextBlock(); }}, CreationCase{"Image", [] { Image(); }},
                      CreationCase{"Button", [] { Button(); }}, CreationCase{"StackPanel", [] { StackPanel(); }},
                      CreationCase{"Grid", [] { Grid(); }}, CreationCase{"ListView", [] { ListView(); }},
                      CreationCase{"Frame", [] { Frame(); }}, CreationCase{"Page", [] { make_self<TestPage>(); }},
                      CreationCase{"DataTemplate", [] { make_self<impl::DataTemplate>(nullptr); }}),
    [](auto const& param) { return std::string(param.param.name); });

// ---------------------------------------------------------------------------------------
// Handles

struct HandleCase {
  char const* name;
  // Builds the null handle itself and uses it at once, so no element and no UI thread are needed.
  std::function<void()> use;
};

class NullHandleTest : public ::testing::TestWithParam<HandleCase> {};

// The test thread is not a UI thread either, so getting E_POINTER here shows that a null handle is
// noticed before any question of threads arises.
TEST_P(NullHandleTest, FailsWithEPointer) { EXPECT_THROW_HRESULT(GetParam().use(), E_POINTER, "null"); }

// Constructing a handle or a collection from null is allowed; the error belongs to the first use.
// The last two rows show it for collections without an owner, which fail on Size.
INSTANTIATE_TEST_SUITE_P(
    Handles, NullHandleTest,
    ::testing::Values(HandleCase{"TextBlockText", [] { (void)TextBlock(nullptr).Text(); }},
                      HandleCase{"ElementTag", [] { Image(nullptr).Tag(box_value(1)); }},
                      HandleCase{"ButtonClick",
                                 [] { Button(nullptr).Click([](IInspectable const&, RoutedEventArgs const&) {}); }},
                      HandleCase{"PanelChildren", [] { (void)StackPanel(nullptr).Children(); }},
                      HandleCase{"ListItems", [] { (void)ListView(nullptr).Items(); }},
                      HandleCase{"ListItemClickEnabled", [] { (void)ListView(nullptr).IsItemClickEnabled(); }},
                      HandleCase{"FrameNavigate", [] { (void)Frame(nullptr).Navigate(TypeName{"Tests.Main"}); }},
                      HandleCase{"PageContent", [] { (void)Page(nullptr).Content(); }},
                      HandleCase{"WindowActivate", [] { Window(nullptr).Activate(); }},
                      HandleCase{"CastOfNull", [] { (void)IInspectable(nullptr).as<Button>(); }},
                      HandleCase{"ItemsOfNullOwner", [] { (void)ItemCollection(nullptr).Size(); }},
                      HandleCase{"ChildrenOfNullOwner", [] { (void)UIElementCollection(nullptr).Size(); }}),
    [](auto const& param) { return std::string(param.param.name); });

struct CastCase {
  char const* name;
  std::function<void(Tree const&)> cast;
  // False means that as must throw E_NOINTERFACE, true that it must not throw.
  bool succeeds;
};

class CastTest : public ::testing::TestWithParam<CastCase> {};

// The tree is made on the UI thread but cast on the test thread. Asking for another kind is not a
// use of the element, so it works from any thread.
TEST_P(CastTest, ToAnotherKind) {
  UiThread ui;
  Tree const tree = ui.Run(&Tree::Make);
  if (GetParam().succeeds) {
    EXPECT_NO_THROW(GetParam().cast(tree));
  } else {
    EXPECT_THROW_HRESULT(GetParam().cast(tree), E_NOINTERFACE, "invalid cast");
  }
}

// The failing rows include siblings such as Grid and StackPanel, and near relations such as Frame
// and Page, which both hold content without one being the other. The succeeding rows go from a
// class to its base, and from the general handle back to the real kind.
INSTANTIATE_TEST_SUITE_P(
    Handles, CastTest,
    ::testing::Values(
        CastCase{"TextBlockAsButton", [](Tree const& tree) { (void)tree.text.as<Button>(); }, false},
        CastCase{"ButtonAsTextBlock", [](Tree const& tree) { (void)tree.button.as<TextBlock>(); }, false},
        CastCase{"FrameAsPage", [](Tree const& tree) { (void)tree.frame.as<Page>(); }, false},
        CastCase{"GridAsStackPanel", [](Tree const& tree) { (void)tree.grid.as<StackPanel>(); }, false},
        CastCase{"ListViewAsPanel", [](Tree const& tree) { (void)tree.list.as<Panel>(); }, false},
        CastCase{"PageAsFrame", [](Tree const& tree) { (void)tree.page.as<Frame>(); }, false},
        CastCase{"ValueAsElement", [](Tree const&) { (void)box_value(7).as<UIElement>(); }, false},
        CastCase{"ButtonAsContentControl", [](Tree const& tree) { (void)tree.button.as<ContentControl>(); }, true},
        CastCase{"FrameAsContentControl", [](Tree const& tree) { (void)tree.frame.as<ContentControl>(); }, true},
        CastCase{"ListViewAsItemsControl", [](Tree const& tree) { (void)tree.list.as<ItemsControl>(); }, true},
        CastCase{"StackPanelAsPanel", [](Tree const& tree) { (void)tree.stack.as<Panel>(); }, true},
        CastCase{"PageAsUserControl", [](Tree const& tree) { (void)tree.page.as<UserControl>(); }, true},
        CastCase{"ElementAsTextBlock", [](Tree const& tree) { (void)IInspectable(tree.text).as<TextBlock>(); }, true}),
    [](auto const& param) { return std::string(param.param.name); });

// A cast gives another handle on the same object, never a copy. Both sides are brought to
// IInspectable, so the comparison is about the object and not the type of the handle.
TEST(ElementTest, CastKeepsIdentity) {
  UiThread ui;
  Tree const tree = ui.Run(&Tree::Make);
  EXPECT_EQ(IInspectable(tree.button.as<ContentControl>()), IInspectable(tree.button));
  // try_as answers a wrong kind with an empty handle where as would throw.
  EXPECT_FALSE(tree.button.try_as<TextBlock>());
}

TEST(ElementTest, PageTGivesItselfAlreadyInItsConstructor) {
  UiThread ui;
  ui.Run([] {
    auto page = make_self<TestPage>();
    EXPECT_TRUE(page->SelfInConstructor());
    // The handle from as_page leads to the very object it was asked of.
    EXPECT_EQ(page->as_page().get_abi().get(), page.get());
  });
}

// ---------------------------------------------------------------------------------------
// Content and children

struct VisualCase {
  char const* name;
  // Builds an element and the children it is expected to give, on the UI thread.
  std::function<std::pair<std::shared_ptr<impl::UIElement>, Elements>()> build;
};

// The parameter is a function that builds its elements, because parameters are set up outside any
// UI thread, where no element can be created.
class VisualChildrenTest : public ::testing::TestWithParam<VisualCase> {};

// Building, listing and comparing happen in one Run, since both creation and the walk over
// children are tied to the UI thread.
TEST_P(VisualChildrenTest, AreTheElementChildren) {
  UiThread ui;
  ui.Run([] {
    auto [element, expected] = GetParam().build();
    // Compares pointers in order, so a missing, extra, swapped or substituted child fails the
    // test.
    EXPECT_EQ(VisualChildren(*element), expected);
  });
}

INSTANTIATE_TEST_SUITE_P(
    Elements, VisualChildrenTest,
    ::testing::Values(VisualCase{"TextBlock",
                                 [] {
                                   return std::pair{ElementOf(TextBlock()), Elements{}};
                                 }},
                      VisualCase{"ButtonWithElementContent",
                                 [] {
                                   Button button;
                                   TextBlock caption;
                                   // Content that is itself an element becomes the button's single
                                   // visual child.
                                   button.Content(caption);
                                   return std::pair{ElementOf(button), Elements{ElementOf(caption)}};
                                 }},
                      VisualCase{"ButtonWithTextContent",
                                 [] {
                                   Button button;
                                   // Boxed text is valid content but no element, so the button has
                                   // content and yet no visual children.
                                   button.Content(box_value("Install"));
                                   return std::pair{ElementOf(button), Elements{}};
                                 }},
                      VisualCase{"StackPanelInOrder",
                                 [] {
                                   StackPanel panel;
                                   TextBlock first;
                                   Button second;
                                   panel.Children().Append(first);
                                   panel.Children().Append(second);
                                   // The children must come in the order in which they were
                                   // appended.
                                   return std::pair{ElementOf(panel), Elements{ElementOf(first), ElementOf(second)}};
                                 }},
                      VisualCase{"PageWithContent",
                                 [] {
                                   auto page = make<Page, TestPage>();
                                   Grid root;
                                   page.Content(root);
                                   return std::pair{ElementOf(page), Elements{ElementOf(root)}};
                                 }},
                      VisualCase{"EmptyPage",
                                 [] {
                                   // Without content the list must be empty, not hold a null entry
                                   // that a walk of the tree would trip over.
                                   return std::pair{ElementOf(make<Page, TestPage>()), Elements{}};
                                 }}),
    [](auto const& param) { return std::string(param.param.name); });

TEST(ElementTest, PanelChildren) {
  UiThread ui;
  ui.Run([] {
    Grid grid;
    TextBlock label;
    Image icon;
    // This is a view on the grid's children, not a copy: what is appended through it is what the
    // panel holds.
    auto children = grid.Children();
    children.Append(label);
    children.Append(icon);
    EXPECT_EQ(children.Size(), 2u);
    EXPECT_EQ(IInspectable(children.GetAt(1)), IInspectable(icon));
    // With two children the valid indexes are 0 and 1, so 2 is the first one refused.
    EXPECT_THROW_HRESULT(children.GetAt(2), E_BOUNDS, "child index 2 is out of range for a panel of 2 children");
    EXPECT_THROW_HRESULT(children.Append(UIElement(nullptr)), E_POINTER, "null element");
    // A panel among its own children would make a walk down the tree endless, so the append is
    // refused.
    EXPECT_THROW_HRESULT(children.Append(grid), E_INVALIDARG, "own children");
    children.Clear();
    EXPECT_EQ(children.Size(), 0u);
  });
}

// The same rule as for panels, for elements with a single content: both a button and a page refuse
// themselves, and the error comes at the assignment.
TEST(ElementTest, ControlCannotContainItself) {
  UiThread ui;
  ui.Run([] {
    Button button;
    EXPECT_THROW_HRESULT(button.Content(button), E_INVALIDARG, "own content");
    auto page = make<Page, TestPage>();
    EXPECT_THROW_HRESULT(page.Content(page), E_INVALIDARG, "own content");
  });
}

// ---------------------------------------------------------------------------------------
// Items and their presentations

class ListTest : public ::testing::Test {
 protected:
  // A list of `count` items "item 0", "item 1", ... with a template that counts its uses.
  void MakeList(int count) {
    // Everything happens in one Run because a list may be created and changed only on its own
    // thread. The items come first and the template last, and neither step makes a presentation.
    ui.Run([this, count] {
      list = ListView();
      for (int i = 0; i < count; ++i) list.Items().Append(box_value("item " + winrt::to_hstring(i)));
      // A plain pointer into the object that list keeps alive. It is valid as long as list is not
      // replaced, and its methods must be called inside ui.Run.
      items = get_self<impl::ListViewBase>(list);
      items->ItemTemplate(CountingTemplate());
    });
  }

  // The template refers back to the fixture for its counter, so it may be used only while the
  // fixture lives; the fixture's own list meets that.
  std::shared_ptr<impl::DataTemplate> CountingTemplate() {
    return make_self<impl::DataTemplate>([this](IInspectable const& item) {
      // Counts the presentations made, which lets a test tell a kept presentation from one made
      // again.
      ++loads;
      // Expects a text item. Any other kind would make unbox_value throw, which Realize would turn
      // into a fallback.
      return MakeText("shown: " + unbox_value<hstring>(item));
    });
  }

  // Declared first and therefore destroyed last, so the UI thread's object outlives the list that
  // belongs to it.
  UiThread ui;
  ListView list{nullptr};
  impl::ListViewBase* items = nullptr;
  // Atomic because the template adds to it on the UI thread while some tests read it from the test
  // thread.
  std::atomic<int> loads = 0;
};

struct BoundsCase {
  char const* name;
  std::uint32_t index;
  // Gets the index as an argument, so the call and the expected message cannot disagree about it.
  std::function<void(ListView const&, std::uint32_t)> use;
};

class ListBoundsTest : public ListTest, public ::testing::WithParamInterface<BoundsCase> {};

// Asks for an index outside a list of three items and checks that the error names both numbers,
// for example "item index 3 is out of range for a list of 3 items".
TEST_P(ListBoundsTest, BadIndexFailsNamingIndexAndSize) {
  MakeList(3);
  auto const& useCase = GetParam();
  std::string const message =
      "item index " + winrt::to_hstring(useCase.index) + " is out of range for a list of 3 items";
  EXPECT_THROW_HRESULT(ui.Run([&] { useCase.use(list, useCase.index); }), E_BOUNDS, message);
  // A refused call must leave the list as it was. This matters most for InsertAt and RemoveAt.
  EXPECT_EQ(ui.Run([&] { return list.Items().Size(); }), 3u);
}

// InsertAt is tried with 4 because 3, the position after the last item, is a valid place to
// insert; the others already refuse 3. The index 4000000000 does not fit a signed 32-bit number,
// so it would come out negative if it were compared or printed as one.
INSTANTIATE_TEST_SUITE_P(
    Items, ListBoundsTest,
    ::testing::Values(
        BoundsCase{"GetAt", 3, [](ListView const& l, std::uint32_t i) { (void)l.Items().GetAt(i); }},
        BoundsCase{"GetAtFarOut", 4000000000u, [](ListView const& l, std::uint32_t i) { (void)l.Items().GetAt(i); }},
        BoundsCase{"InsertAtPastEnd", 4,
                   [](ListView const& l, std::uint32_t i) { l.Items().InsertAt(i, box_value(1)); }},
        BoundsCase{"RemoveAt", 3, [](ListView const& l, std::uint32_t i) { l.Items().RemoveAt(i); }},
        BoundsCase{"Realize", 3,
                   [](ListView const& l, std::uint32_t i) { (void)get_self<impl::ItemsControl>(l)->Realize(i); }},
        BoundsCase{"RealizedAt", 3,
                   [](ListView const& l, std::uint32_t i) { (void)get_self<impl::ItemsControl>(l)->RealizedAt(i); }},
        BoundsCase{"RaiseItemClick", 3,
                   [](ListView const& l, std::uint32_t i) { get_self<impl::ListViewBase>(l)->RaiseItemClick(i); }}),
    [](auto const& param) { return std::string(param.param.name); });

// Presentations have to move with their items when indexes shift. The list goes from two items to
// inserted, item 0, item 1, at the end, and then loses item 0.
TEST_F(ListTest, InsertRemoveAndIndexOfKeepPresentationsWithTheirItems) {
  MakeList(2);
  ui.Run([this] {
    auto const first = list.Items().GetAt(0);
    auto const second = list.Items().GetAt(1);
    // Both presentations are made before the changes, so later lookups can be compared with them
    // by pointer.
    auto const firstShown = items->Realize(0);
    auto const secondShown = items->Realize(1);

    auto const inserted = box_value("inserted");
    list.Items().InsertAt(0, inserted);
    // After the first insertion the list has three items, so index 3 appends.
    list.Items().InsertAt(3, box_value("at the end"));
    EXPECT_EQ(list.Items().Size(), 4u);
    // The new item has no presentation yet. Item 0 and item 1 have moved to 1 and 2 and brought
    // theirs along.
    EXPECT_EQ(items->RealizedAt(0), nullptr);
    EXPECT_EQ(items->RealizedAt(1), firstShown);
    EXPECT_EQ(items->RealizedAt(2), secondShown);

    // Takes out item 0, so item 1 moves back from 2 to 1.
    list.Items().RemoveAt(1);
    EXPECT_EQ(list.Items().GetAt(1), second);
    EXPECT_EQ(items->RealizedAt(1), secondShown);

    // 99 is no index of this list, so the check below proves that IndexOf wrote its result.
    std::uint32_t index = 99;
    EXPECT_TRUE(list.Items().IndexOf(second, index));
    EXPECT_EQ(index, 1u);
    // The handle still keeps the removed item alive, but the list no longer knows it.
    EXPECT_FALSE(list.Items().IndexOf(first, index));
    // By identity, not by value.
    EXPECT_FALSE(list.Items().IndexOf(box_value("inserted"), index));
  });
}

// A long list must cost nothing until its items are shown, so presentations are made one at a time
// and on request.
TEST_F(ListTest, PresentationIsMadeOnFirstUseAndKept) {
  MakeList(1000);
  ui.Run([this] {
    EXPECT_EQ(items->RealizedCount(), 0u);
    EXPECT_THAT(VisualChildren(*items), IsEmpty());
    EXPECT_EQ(loads, 0);

    // The first Realize of an index runs the template; the second returns the kept element. The
    // load count of 1 below confirms it.
    auto const shown = items->Realize(500);
    EXPECT_EQ(TextOf(shown), "shown: item 500");
    EXPECT_EQ(items->Realize(500), shown);
    EXPECT_EQ(items->RealizedAt(500), shown);
    // RealizedAt only looks up. For an item without a presentation it gives null and makes
    // nothing.
    EXPECT_EQ(items->RealizedAt(499), nullptr);
    EXPECT_EQ(items->RealizedCount(), 1u);
    EXPECT_EQ(loads, 1);
  });
}

// Presentations are made for index 2 and then for index 0. They must be listed in item order, and
// items 1 and 3, which have none, are left out.
TEST_F(ListTest, VisualChildrenAreTheRealizedPresentationsInItemOrder) {
  MakeList(4);
  ui.Run([this] {
    auto const third = items->Realize(2);
    auto const first = items->Realize(0);
    EXPECT_THAT(VisualChildren(*items), ElementsAre(first, third));
  });
}

// The presentations are watched through weak pointers, because a shared pointer in the test would
// itself keep them alive and hide whether the list let go.
TEST_F(ListTest, ClearAndRemoveDropPresentations) {
  MakeList(3);
  ui.Run([this] {
    std::weak_ptr<impl::UIElement> const removed = items->Realize(1);
    std::weak_ptr<impl::UIElement> const kept = items->Realize(2);
    // Item 2 moves to index 1 and keeps its presentation, while that of the removed item is
    // released at once.
    list.Items().RemoveAt(1);
    EXPECT_TRUE(removed.expired());
    EXPECT_FALSE(kept.expired());
    EXPECT_EQ(items->RealizedCount(), 1u);

    list.Items().Clear();
    EXPECT_TRUE(kept.expired());
    EXPECT_EQ(items->RealizedCount(), 0u);
    EXPECT_THAT(VisualChildren(*items), IsEmpty());

    list.Items().Append(box_value("again"));
    EXPECT_EQ(TextOf(items->Realize(0)), "shown: again");
    // Two presentations before the clearing and one after it. The new item 0 must not inherit
    // anything from the old one.
    EXPECT_EQ(loads, 3);
  });
}

// A presentation belongs to the template that made it, so a new template makes the list drop what
// it has.
TEST_F(ListTest, NewTemplateMakesPresentationsAgain) {
  MakeList(2);
  ui.Run([this] {
    std::weak_ptr<impl::UIElement> const old = items->Realize(0);
    items->ItemTemplate(make_self<impl::DataTemplate>(
        [](IInspectable const& item) { return MakeText("new: " + unbox_value<hstring>(item)); }));
    EXPECT_TRUE(old.expired());
    // Dropping is all that happens at the change; the new template runs only on the next Realize.
    EXPECT_EQ(items->RealizedCount(), 0u);
    EXPECT_EQ(TextOf(items->Realize(0)), "new: item 0");
  });
}

// The template runs in the middle of Realize, and here it empties the list whose item is being
// shown. Realize therefore cannot count on its index still being valid once the template returns.
TEST_F(ListTest, TemplateThatChangesTheItemsWhileLoadingLeavesTheListWhole) {
  MakeList(3);
  ui.Run([this] {
    // As a page's Connect could, from inside the template.
    items->ItemTemplate(make_self<impl::DataTemplate>([this](IInspectable const&) {
      items->ClearItems();
      return MakeText("made");
    }));
    // The caller still gets the element that was made, although its item has gone.
    EXPECT_EQ(TextOf(items->Realize(1)), "made");
    EXPECT_EQ(items->ItemCount(), 0u);
    // The element must not be stored, because index 1 no longer exists in the emptied list.
    EXPECT_EQ(items->RealizedCount(), 0u);
  });
}

struct TemplateFailureCase {
  char const* name;
  // Either throws or returns null, the two ways in which a template can fail to deliver an
  // element.
  std::function<std::shared_ptr<impl::UIElement>()> load;
  hresult code;
  char const* message;
};

class TemplateFailureTest : public ListTest, public ::testing::WithParamInterface<TemplateFailureCase> {};

// One bad item must not stop the list from showing the others. Realize gives a substitute text,
// and the error goes to the unhandled-error route instead of to the caller.
TEST_P(TemplateFailureTest, GivesAFallbackAndRoutesTheError) {
  MakeList(3);
  // Set up before the first Realize so that the routed error is caught here.
  ScopedErrorSink errors;
  ui.Run([this] {
    auto const failing = GetParam().load;
    items->ItemTemplate(
        make_self<impl::DataTemplate>([this, failing](IInspectable const& item) -> std::shared_ptr<impl::UIElement> {
          // Counted before the failure, so a failed attempt counts as well.
          ++loads;
          // Only item 1 fails; the others get a normal presentation from the same template.
          if (unbox_value<hstring>(item) == "item 1") return failing();
          return MakeText("shown");
        }));
    auto const fallback = items->Realize(1);
    EXPECT_EQ(TextOf(fallback), "(this item could not be shown)");
    // The fallback is kept like any presentation, so a second request neither runs the failing
    // template again nor reports the error again.
    EXPECT_EQ(items->Realize(1), fallback);
    EXPECT_EQ(TextOf(items->Realize(2)), "shown");
    EXPECT_EQ(items->ItemCount(), 3u);
  });
  // One attempt for item 1 and one for item 2. The repeated Realize(1) adds none.
  EXPECT_EQ(loads, 2);
  auto const routed = errors.Errors();
  // An ASSERT, because the lines below read the first entry.
  ASSERT_EQ(routed.size(), 1u);
  EXPECT_EQ(routed[0].code, GetParam().code);
  EXPECT_THAT(routed[0].message, HasSubstr(GetParam().message));
}

// An hresult_error keeps its own code and message. A standard exception has no code and becomes
// E_FAIL with its text. A null result becomes E_POINTER with a message naming the index.
INSTANTIATE_TEST_SUITE_P(
    Items, TemplateFailureTest,
    ::testing::Values(TemplateFailureCase{"HresultError",
                                          []() -> std::shared_ptr<impl::UIElement> {
                                            throw hresult_error(E_XAMLPARSEFAILED,
                                                                "MainPage.xaml line 12: unknown binding");
                                          },
                                          E_XAMLPARSEFAILED, "MainPage.xaml line 12"},
                      TemplateFailureCase{
                          "StandardException",
                          []() -> std::shared_ptr<impl::UIElement> { throw std::runtime_error("connect failed"); },
                          E_FAIL, "connect failed"},
                      TemplateFailureCase{"NoElement", []() -> std::shared_ptr<impl::UIElement> { return nullptr; },
                                          E_POINTER, "made no element for item 1"}),
    [](auto const& param) { return std::string(param.param.name); });

struct DefaultTextCase {
  char const* name;
  // Makes the item inside the test, on the UI thread; one of the rows is a TextBlock, which could
  // not be created when the parameters are set up.
  std::function<IInspectable()> item;
  char const* text;
};

// Takes only the UI thread from ListTest and makes a list of its own that never gets a template.
class DefaultPresentationTest : public ListTest, public ::testing::WithParamInterface<DefaultTextCase> {};

TEST_P(DefaultPresentationTest, ShowsTheItemWithoutATemplate) {
  auto const text = ui.Run([] {
    ListView bare;
    bare.Items().Append(GetParam().item());
    // The text is read on the UI thread, and only the finished string goes back to the test
    // thread.
    return TextOf(get_self<impl::ItemsControl>(bare)->Realize(0));
  });
  EXPECT_EQ(text, GetParam().text);
}

// Text is shown as it is and whole numbers in decimal; anything else, null included, becomes
// "(item)". The smallest int is written as -2147483647 - 1 because 2147483648 alone does not fit
// an int.
INSTANTIATE_TEST_SUITE_P(
    Items, DefaultPresentationTest,
    ::testing::Values(DefaultTextCase{"Text", [] { return box_value("Catalogue"); }, "Catalogue"},
                      DefaultTextCase{"Number", [] { return box_value(42); }, "42"},
                      DefaultTextCase{"NegativeNumber", [] { return box_value(-2147483647 - 1); }, "-2147483648"},
                      DefaultTextCase{"OtherValue", [] { return box_value(true); }, "(item)"},
                      DefaultTextCase{"Element", [] { return IInspectable(TextBlock()); }, "(item)"},
                      DefaultTextCase{"Null", [] { return IInspectable(nullptr); }, "(item)"}),
    [](auto const& param) { return std::string(param.param.name); });

// A template may be constructed without a factory on the UI thread. The error comes only when
// content is asked of it.
TEST(DataTemplateTest, WithoutFactoryFailsWithEPointer) {
  UiThread ui;
  EXPECT_THROW_HRESULT(ui.Run([] { (void)make_self<impl::DataTemplate>(nullptr)->LoadContent(box_value(1)); }),
                       E_POINTER, "item template");
}

// ---------------------------------------------------------------------------------------
// Clicks

TEST_F(ListTest, ItemClickOnlyWhenEnabled) {
  MakeList(3);
  ui.Run([this] {
    std::vector<std::pair<IInspectable, IInspectable>> clicks;
    list.ItemClick([&](IInspectable const& sender, ItemClickEventArgs const& args) {
      clicks.emplace_back(sender, args.ClickedItem());
    });
    EXPECT_FALSE(list.IsItemClickEnabled());
    // With item clicks disabled, which is the default, raising one is no error; it just reaches no
    // handler.
    items->RaiseItemClick(1);
    EXPECT_THAT(clicks, IsEmpty());

    list.IsItemClickEnabled(true);
    items->RaiseItemClick(1);
    ASSERT_EQ(clicks.size(), 1u);
    // The sender must be the list itself and the clicked item the very object in the list, not an
    // equal value.
    EXPECT_EQ(clicks[0].first, IInspectable(list));
    EXPECT_EQ(clicks[0].second, list.Items().GetAt(1));
  });
}

TEST_F(ListTest, ItemClickHandlerErrorLeavesTheRaise) {
  MakeList(1);
  ui.Run([this] {
    list.IsItemClickEnabled(true);
    // The token identifies this subscription and is what ends it further down.
    auto const token = list.ItemClick(
        [](IInspectable const&, ItemClickEventArgs const&) { throw hresult_error(E_UNEXPECTED, "handler failed"); });
    // A handler's exception passes through the raise to whoever raised the click. It is not routed
    // elsewhere, unlike an error from a template.
    EXPECT_THROW_HRESULT(items->RaiseItemClick(0), E_UNEXPECTED, "handler failed");
    // Given a token, ItemClick unsubscribes. The list has no handler left, so the next raise must
    // succeed although clicks are still enabled.
    list.ItemClick(token);
    EXPECT_NO_THROW(items->RaiseItemClick(0));
  });
}

TEST(ButtonTest, ClickRunsEveryHandlerInOrderWithTheButtonAsSender) {
  UiThread ui;
  ui.Run([] {
    Button button;
    std::vector<std::string> calls;
    // Makes a handler that notes its name. The button is captured by reference, because a handle
    // kept inside the button's own handler would make the button keep itself alive.
    auto handler = [&](char const* name) {
      return RoutedEventHandler([&calls, name, &button](IInspectable const& sender, RoutedEventArgs const& args) {
        // For a click raised on the button itself, sender and original source are the same object.
        EXPECT_EQ(sender, IInspectable(button));
        EXPECT_EQ(args.OriginalSource(), IInspectable(button));
        calls.emplace_back(name);
      });
    };
    button.Click(handler("first"));
    auto const second = button.Click(handler("second"));
    button.Click(handler("third"));
    auto* raw = get_self<impl::ButtonBase>(button);

    raw->RaiseClick();
    EXPECT_THAT(calls, ElementsAre("first", "second", "third"));

    calls.clear();
    // Removing the middle handler must leave the other two in their order.
    button.Click(second);
    raw->RaiseClick();
    EXPECT_THAT(calls, ElementsAre("first", "third"));

    // Subscribed last, so the handlers before it have had their turn when it throws. The error
    // then reaches the caller of RaiseClick.
    button.Click([](IInspectable const&, RoutedEventArgs const&) { throw hresult_error(E_ABORT, "click failed"); });
    EXPECT_THROW_HRESULT(raw->RaiseClick(), E_ABORT, "click failed");
  });
}

// ---------------------------------------------------------------------------------------
// Frame navigation

// A type entry of the test's application.
class TypeEntry final : public impl::Object, public impl::IXamlType {
 public:
  TypeEntry(hstring name, std::function<IInspectable()> activate)
      : m_name(std::move(name)), m_activate(std::move(activate)) {}
  Windows::UI::Xaml::Markup::IXamlType BaseType() const override { return nullptr; }
  hstring FullName() const override { return m_name; }
  TypeName UnderlyingType() const override { return {m_name, TypeKind::Custom}; }
  bool IsConstructible() const override { return true; }
  // Runs the given function on each call, so repeated navigation to one type gives a new object
  // each time.
  IInspectable ActivateInstance() const override { return m_activate(); }

 private:
  hstring m_name;
  std::function<IInspectable()> m_activate;
};

class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // One name for each outcome of activation: a page, an error with a code, a standard exception,
    // an element that is no page, and no object at all.
    std::map<hstring, std::function<IInspectable()>> activations = {
        {"Tests.Main", [] { return make<Page, TestPage>(); }},
        {"Tests.Broken",
         []() -> IInspectable { throw hresult_error(E_XAMLPARSEFAILED, "MainPage.xaml line 3: bad attribute"); }},
        {"Tests.Throwing", []() -> IInspectable { throw std::logic_error("constructor failed"); }},
        {"Tests.Label", [] { return IInspectable(TextBlock()); }},
        {"Tests.Nothing", [] { return IInspectable(nullptr); }},
    };
    // The map is captured by copy, because the local one ends with SetUp while the resolver stays
    // in use until TearDown.
    impl::SetNavigationTypeResolver([activations](TypeName const& type) -> Windows::UI::Xaml::Markup::IXamlType {
      // Kept out of the map because here the lookup itself fails, before there is any type to
      // activate.
      if (type.Name == "Tests.Unresolvable") throw hresult_error(E_UNEXPECTED, "metadata provider failed");
      auto const found = activations.find(type.Name);
      // A null entry means that the type is unknown, which the frame reports differently from a
      // failed activation.
      if (found == activations.end()) return nullptr;
      return make<Windows::UI::Xaml::Markup::IXamlType, TypeEntry>(type.Name, found->second);
    });
    frame = ui.Run([] { return Frame(); });
  }
  // The resolver is not part of any frame, so it has to be taken away or later tests would
  // navigate with this one.
  void TearDown() override { impl::SetNavigationTypeResolver(nullptr); }

  UiThread ui;
  Frame frame{nullptr};
};

TEST_F(FrameTest, NavigateMakesThePageTheContent) {
  ui.Run([this] {
    auto const parameter = box_value("launch arguments");
    EXPECT_TRUE(frame.Navigate(TypeName{"Tests.Main", TypeKind::Custom}, parameter));
    auto const page = frame.Content();
    // Proves that the content is the page the type entry made, not just some page.
    auto* shown = get_self<TestPage>(page);
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->SelfInConstructor());
    auto* raw = get_self<impl::Frame>(frame);
    EXPECT_EQ(raw->LastNavigationParameter(), parameter);
    // The page shown is the frame's only visual child.
    EXPECT_THAT(VisualChildren(*raw), ElementsAre(ElementOf(page)));

    EXPECT_TRUE(frame.Navigate(TypeName{"Tests.Main", TypeKind::Custom}));
    // The first page is still held by this handle, so the new page cannot have taken over its
    // address and the comparison is reliable.
    EXPECT_NE(frame.Content(), page);
    EXPECT_NE(get_self<TestPage>(frame.Content()), nullptr);
  });
}

struct NavigationFailureCase {
  char const* name;
  char const* type;
  hresult code;
  char const* message;  // what reaches the unhandled-error route when nobody listens
};

class FrameFailureTest : public FrameTest, public ::testing::WithParamInterface<NavigationFailureCase> {};

// A first navigation succeeds and gives the frame content and a parameter. The second fails, and
// both must be as they were before it.
TEST_P(FrameFailureTest, RaisesNavigationFailedAndKeepsTheContent) {
  auto const& failure = GetParam();
  ui.Run([&] {
    auto const parameter = box_value(1);
    ASSERT_TRUE(frame.Navigate(TypeName{"Tests.Main", TypeKind::Custom}, parameter));
    auto const before = frame.Content();

    std::vector<std::tuple<IInspectable, TypeName, hresult>> raised;
    frame.NavigationFailed([&](IInspectable const& sender, NavigationFailedEventArgs const& args) {
      raised.emplace_back(sender, args.SourcePageType(), args.Exception());
    });
    TypeName const type{failure.type, TypeKind::Custom};
    // With a handler in place the failure shows only as false and as one event. The parameter
    // differs from the first one, so the check at the end can tell which of them was kept.
    EXPECT_FALSE(frame.Navigate(type, box_value(2)));

    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(std::get<0>(raised[0]), IInspectable(frame));
    EXPECT_EQ(std::get<1>(raised[0]), type);
    // The codes are compared as formatted text so that a mismatch is readable in the output.
    EXPECT_EQ(FormatHresult(std::get<2>(raised[0])), FormatHresult(failure.code));
    EXPECT_EQ(frame.Content(), before);
    // Still the parameter with value 1: a failed navigation must not leave its own behind.
    EXPECT_EQ(get_self<impl::Frame>(frame)->LastNavigationParameter(), parameter);
  });
}

// Runs through the same failures with nobody subscribed. Navigate still returns false instead of
// throwing, and the error goes to the unhandled-error route.
TEST_P(FrameFailureTest, WithoutAHandlerRoutesTheError) {
  auto const& failure = GetParam();
  ScopedErrorSink errors;
  EXPECT_FALSE(ui.Run([&] { return frame.Navigate(TypeName{failure.type, TypeKind::Custom}); }));
  auto const routed = errors.Errors();
  // Exactly one error, so a failure is not reported twice on its way out.
  ASSERT_EQ(routed.size(), 1u);
  EXPECT_EQ(FormatHresult(routed[0].code), FormatHresult(failure.code));
  EXPECT_THAT(routed[0].message, HasSubstr(failure.message));
  // This frame never had content, and the failed navigation must not leave a half-made one.
  // Content is read on the UI thread and only the answer is brought back.
  EXPECT_FALSE(ui.Run([&] { return static_cast<bool>(frame.Content()); }));
}

// The rows follow the steps of a navigation: the lookup may find nothing or throw, activation may
// throw, and its result may be null or not a page. As with templates, a standard exception becomes
// E_FAIL.
INSTANTIATE_TEST_SUITE_P(
    Navigation, FrameFailureTest,
    ::testing::Values(
        NavigationFailureCase{"UnknownType", "Tests.Missing", E_INVALIDARG, "no type information for Tests.Missing"},
        NavigationFailureCase{"ActivationFails", "Tests.Broken", E_XAMLPARSEFAILED, "MainPage.xaml line 3"},
        NavigationFailureCase{"ActivationThrowsStandardError", "Tests.Throwing", E_FAIL, "constructor failed"},
        NavigationFailureCase{"NotAPage", "Tests.Label", E_NOINTERFACE, "Tests.Label is not a page"},
        NavigationFailureCase{"NoObject", "Tests.Nothing", E_POINTER, "Tests.Nothing gave no object"},
        NavigationFailureCase{"ResolverFails", "Tests.Unresolvable", E_UNEXPECTED, "metadata provider failed"}),
    [](auto const& param) { return std::string(param.param.name); });

// An application may treat a failed navigation as fatal by throwing from its handler. That
// exception then leaves Navigate and takes the place of the false result.
TEST_F(FrameTest, WhatANavigationFailedHandlerRaisesLeavesNavigate) {
  ScopedErrorSink errors;
  EXPECT_THROW_HRESULT(ui.Run([this] {
    frame.NavigationFailed([](IInspectable const&, NavigationFailedEventArgs const& args) {
      throw hresult_error(E_FAIL, "Failed to load Page " + args.SourcePageType().Name);
    });
    (void)frame.Navigate(TypeName{"Tests.Missing", TypeKind::Custom});
  }),
                       E_FAIL, "Failed to load Page Tests.Missing");
  // The handler took charge of the failure, so the original error must not be routed as well.
  EXPECT_THAT(errors.Errors(), IsEmpty());
}

// ---------------------------------------------------------------------------------------
// Window

// Sets the calling thread's window for a scope.
class ScopedCurrentWindow {
 public:
  // Acts on the calling thread, so construction and destruction have to happen on the same thread.
  explicit ScopedCurrentWindow(std::shared_ptr<impl::Window> window) {
    impl::Window::SetForCurrentThread(std::move(window));
  }
  // A copy would clear the thread's window when it ended, while the original scope was still
  // running.
  ScopedCurrentWindow(ScopedCurrentWindow const&) = delete;
  ScopedCurrentWindow& operator=(ScopedCurrentWindow const&) = delete;
  // Leaves the thread without a window and does not bring back an earlier one, so these scopes are
  // not meant to be nested.
  ~ScopedCurrentWindow() { impl::Window::SetForCurrentThread(nullptr); }
};

// Even on a UI thread there is no window until one has been set, which the first check shows.
// After that, each call gives the same one.
TEST(WindowTest, CurrentIsTheUiThreadsWindow) {
  UiThread ui;
  ui.Run([&] {
    EXPECT_THROW_HRESULT(Window::Current(), RPC_E_WRONG_THREAD, "this thread has no window");
    ScopedCurrentWindow current(make_self<impl::Window>(ui.Dispatcher()));
    auto window = Window::Current();
    EXPECT_EQ(window, Window::Current());
    TextBlock root;
    window.Content(root);
    EXPECT_EQ(window.Content(), root);
    window.Activate();
    window.Activate();
    // Activating an active window again is allowed and counted, so two calls give 2.
    EXPECT_EQ(get_self<impl::Window>(window)->ActivationCount(), 2);
  });
}

// Two different refusals are checked: a thread that has no window, and a thread that has been
// given one belonging to another thread.
TEST(WindowTest, CurrentOffTheUiThreadFails) {
  UiThread ui;
  auto const window = ui.Run([&] {
    auto made = make_self<impl::Window>(ui.Dispatcher());
    // The setting is per thread. It gives the UI thread a window and leaves the test thread
    // without one.
    impl::Window::SetForCurrentThread(made);
    return made;
  });
  EXPECT_THROW_HRESULT(Window::Current(), RPC_E_WRONG_THREAD, "this thread has no window");
  // A thread that was handed the window is still not its UI thread.
  ScopedCurrentWindow borrowed(window);
  // The window is found this time, so the error comes from its thread check and the message names
  // the window.
  EXPECT_THROW_HRESULT(Window::Current(), RPC_E_WRONG_THREAD, "Window belongs to the UI thread");
  // The UI thread's own setting is outside the scope above and has to be cleared on that thread.
  ui.Run([] { impl::Window::SetForCurrentThread(nullptr); });
}

// Runs without any UI thread, so the missing dispatcher is what the constructor reports and not
// the wrong thread.
TEST(WindowTest, NeedsADispatcher) { EXPECT_THROW_HRESULT(make_self<impl::Window>(nullptr), E_POINTER, "dispatcher"); }

}  // namespace
