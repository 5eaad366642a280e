// The surface both hosts use, over a hand-built page shaped like the application's: the
// version label, the list (each entry: name and author, icon, install button), the load
// button.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/PropertyValue.h"
#include "platform/foundation/Strings.h"
#include "platform/host/Sanitize.h"
#include "platform/host/UiSurface.h"
#include "platform/xaml/Button.h"
#include "platform/xaml/DataTemplate.h"
#include "platform/xaml/Frame.h"
#include "platform/xaml/Image.h"
#include "platform/xaml/ListView.h"
#include "platform/xaml/Page.h"
#include "platform/xaml/Panel.h"
#include "platform/xaml/TextBlock.h"
#include "platform/xaml/Window.h"
#include "support/ErrorSink.h"
#include "support/HresultAssert.h"
#include "support/UiThread.h"

namespace winrt::impl {
namespace {

using Windows::Foundation::IInspectable;

// The row counts expected below rest on this height: with the label and the load button drawn, 28
// rows are left for the list, and an entry takes three.
constexpr int kWidth = 100;
constexpr int kHeight = 30;

std::shared_ptr<TextBlock> Text(std::string text) {
  auto block = make_self<TextBlock>();
  block->Text(std::move(text));
  return block;
}

std::shared_ptr<Button> MakeButton(std::string caption) {
  auto button = make_self<Button>();
  button->Content(box_value(std::move(caption)));
  return button;
}

std::vector<std::string> Texts(Screen const& screen) {
  std::vector<std::string> texts;
  for (auto const& line : screen.lines) texts.push_back(line.text);
  return texts;
}

// One string for the whole screen, so a failed comparison shows the drawing as it looked.
std::string Dump(Screen const& screen) {
  std::string dump;
  for (auto const& line : screen.lines) dump += line.text + "\n";
  return dump;
}

// The focused text of the screen, or empty.
std::string FocusedText(Screen const& screen) {
  // A focused list entry covers several lines, each with its own range. Their pieces are joined
  // with line feeds, so an expected value also shows how many lines were marked.
  std::string focused;
  for (auto const& line : screen.lines) {
    if (line.focusEnd > line.focusBegin) {
      if (!focused.empty()) focused += '\n';
      focused += line.text.substr(line.focusBegin, line.focusEnd - line.focusBegin);
    }
  }
  return focused;
}

bool Shows(Screen const& screen, std::string_view text) {
  for (auto const& line : screen.lines) {
    if (line.text.find(text) != std::string::npos) return true;
  }
  return false;
}

// The test body runs on its own thread, while the elements and the surface belong to the UI
// thread. The helpers therefore go through m_ui.Run, which hands back the result of the call. New
// helpers that touch an element must do the same; only the log may be used from both threads.
class SurfaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_ui.Run([this] { BuildPage(); });
  }

  void TearDown() override {
    // Elements belong to the UI thread: they go there.
    m_ui.Run([this] {
      // The surface goes before the window and the elements it draws. Resetting a pointer that a
      // test has already emptied does nothing.
      surface.reset();
      window.reset();
      page.reset();
      list.reset();
      load.reset();
    });
  }

  // Must run on the UI thread. The content is nested window, frame, page, panel, and the panel's
  // order is the order of drawing: label, list, load button. Handlers only write to the log, so a
  // test can tell which one ran and how often.
  void BuildPage() {
    auto panel = make_self<StackPanel>();
    panel->AppendChild(Text("App version: 2.5.17.0"));
    list = make_self<ListView>();
    list->IsItemClickEnabled(true);
    list->ItemClick([this](IInspectable const&, Windows::UI::Xaml::Controls::ItemClickEventArgs const& args) {
      Log("item click " + unbox_value<hstring>(args.ClickedItem()));
    });
    // The template is called when the list makes the element for an item, not when the item is
    // added. That is what lets a test count the entries made.
    list->ItemTemplate(make_self<DataTemplate>([this](IInspectable const& item) { return Entry(item); }));
    panel->AppendChild(list);
    load = MakeButton("Load featured apps");
    load->Click([this](IInspectable const&, Windows::UI::Xaml::RoutedEventArgs const&) { Log("load"); });
    panel->AppendChild(load);

    page = make_self<Page>();
    page->Content(panel);
    auto frame = make_self<Frame>();
    frame->Content(IInspectable(page));
    window = make_self<Window>(m_ui.Dispatcher());
    window->Content(frame);
    // The surface takes the window and not the page, so content given to the window later is drawn
    // as well, as the test with the replaced tree shows.
    surface = std::make_unique<UiSurface>(window);
  }

  // What the item template makes: "name  by author", the icon, the install button.
  std::shared_ptr<UIElement> Entry(IInspectable const& item) {
    // Items are boxed strings. The name is used for the title, the icon's path and the install
    // handler, so a log line tells which entry was clicked.
    auto const name = unbox_value<hstring>(item);
    auto title = make_self<StackPanel>();
    title->Orientation(PanelOrientation::Horizontal);
    title->AppendChild(Text(name));
    title->AppendChild(Text("by Corvanta Labs"));
    auto icon = make_self<Image>();
    icon->Source("ms-appx:///Assets/" + name + ".png");
    auto install = MakeButton("Install");
    // The name is captured by value, because the handler runs long after this call has returned.
    install->Click(
        [this, name](IInspectable const&, Windows::UI::Xaml::RoutedEventArgs const&) { Log("install " + name); });
    auto entry = make_self<StackPanel>();
    entry->AppendChild(title);
    entry->AppendChild(icon);
    entry->AppendChild(install);
    return entry;
  }

  // Clearing and filling happen in one call on the UI thread, so no key or drawing can come in
  // between and see the list half filled.
  void SetItems(std::vector<std::string> const& names) {
    m_ui.Run([&] {
      list->ClearItems();
      for (auto const& name : names) list->AppendItem(box_value(name));
    });
  }

  // The keys are handled one after another without a drawing between them, so moving the focus
  // must not depend on the screen being redrawn after each key.
  void Press(std::vector<Key> const& keys) {
    m_ui.Run([&] {
      for (auto key : keys) surface->PressKey(key);
    });
  }

  Screen Render(int width = kWidth, int height = kHeight) {
    return m_ui.Run([&] { return surface->Render(width, height); });
  }

  std::string Focus() {
    return m_ui.Run([&] { return surface->FocusedDescription(); });
  }

  // Handlers write from the UI thread and the test reads from its own, hence the lock.
  void Log(std::string line) {
    std::lock_guard lock(m_mutex);
    m_log.push_back(std::move(line));
  }
  // Reading also empties the log, so each expectation covers only what happened since the one
  // before.
  std::vector<std::string> TakeLog() {
    std::lock_guard lock(m_mutex);
    return std::exchange(m_log, {});
  }

  // Members are destroyed in reverse order, so this must stay declared before m_ui.
  corvanta_test::ScopedErrorSink errors;  // outlives the UI thread, which reports to it
  corvanta_test::UiThread m_ui;
  std::shared_ptr<Window> window;
  std::shared_ptr<Page> page;
  std::shared_ptr<ListView> list;
  std::shared_ptr<Button> load;
  std::unique_ptr<UiSurface> surface;

 private:
  std::mutex m_mutex;
  std::vector<std::string> m_log;
};

// Focus and selection are separate: the load button has the focus, yet the first entry already
// carries the selection mark. The mark takes the two columns by which the other rows of the list
// are indented.
TEST_F(SurfaceTest, DrawsThePageTopToBottom) {
  SetItems({"Alpha", "Beta"});
  auto const screen = Render();
  EXPECT_EQ(Dump(screen),
            "App version: 2.5.17.0\n"
            "> Alpha  by Corvanta Labs\n"
            "  [image: ms-appx:///Assets/Alpha.png]\n"
            "  [ Install ]\n"
            "  Beta  by Corvanta Labs\n"
            "  [image: ms-appx:///Assets/Beta.png]\n"
            "  [ Install ]\n"
            "[ Load featured apps ]\n");
  EXPECT_EQ(FocusedText(screen), "[ Load featured apps ]");
  EXPECT_EQ(Focus(), "Button 'Load featured apps'");
}

TEST_F(SurfaceTest, EmptyListSaysSo) {
  auto const screen = Render();
  EXPECT_EQ(Texts(screen),
            (std::vector<std::string>{"App version: 2.5.17.0", "  (no entries)", "[ Load featured apps ]"}));
  // The placeholder row is a real stop for Tab, so an empty list can still show that it has the
  // focus.
  Press({Key::Tab});
  EXPECT_EQ(FocusedText(Render()), "  (no entries)");
}

// `expected` is the text of FocusedDescription, which names the kind of element, its caption and,
// inside a list, the index of the entry.
struct FocusCase {
  char const* name;
  std::vector<std::string> items;
  std::vector<Key> keys;
  std::string expected;
};

// SurfaceTest already derives from ::testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class FocusOrderTest : public SurfaceTest, public ::testing::WithParamInterface<FocusCase> {};

TEST_P(FocusOrderTest, KeysMoveTheFocusAndSelection) {
  SetItems(GetParam().items);
  // With 28 rows for the list, a page is nine whole entries. That is more than the five items, so
  // a single page key already runs into the end of the list.
  Render();
  Press(GetParam().keys);
  EXPECT_EQ(Focus(), GetParam().expected);
}

std::vector<std::string> const kFive = {"Alpha", "Beta", "Gamma", "Delta", "Epsilon"};

// Tab goes round three stops: the list, the install button of the selected entry, and the load
// button, where the focus starts. Other entries' buttons are not stops, so Tab, Down, Tab lands on
// the button of entry 1. An empty list has no entry button, which leaves two stops. Arrows and
// page keys act only while the list has the focus, and moves past either end stop there.
INSTANTIATE_TEST_SUITE_P(
    Table, FocusOrderTest,
    ::testing::Values(
        FocusCase{"StartsOnLoadButton", kFive, {}, "Button 'Load featured apps'"},
        FocusCase{"TabToList", kFive, {Key::Tab}, "ListView entry 0"},
        FocusCase{"TabToEntryButton", kFive, {Key::Tab, Key::Tab}, "Button 'Install' in ListView entry 0"},
        FocusCase{"TabWraps", kFive, {Key::Tab, Key::Tab, Key::Tab}, "Button 'Load featured apps'"},
        FocusCase{"BackTabWraps", kFive, {Key::BackTab}, "Button 'Install' in ListView entry 0"},
        FocusCase{"BackTabToList", kFive, {Key::BackTab, Key::BackTab}, "ListView entry 0"},
        FocusCase{"DownMovesSelection", kFive, {Key::Tab, Key::Down, Key::Down}, "ListView entry 2"},
        FocusCase{"UpStopsAtFirst", kFive, {Key::Tab, Key::Up}, "ListView entry 0"},
        FocusCase{"EndAndPastIt", kFive, {Key::Tab, Key::End, Key::Down}, "ListView entry 4"},
        FocusCase{"Home", kFive, {Key::Tab, Key::Down, Key::Down, Key::Home}, "ListView entry 0"},
        FocusCase{"PageDownStopsAtLast", kFive, {Key::Tab, Key::PageDown, Key::PageDown}, "ListView entry 4"},
        FocusCase{"PageUpStopsAtFirst", kFive, {Key::Tab, Key::Down, Key::PageUp}, "ListView entry 0"},
        FocusCase{
            "EntryButtonOfSelection", kFive, {Key::Tab, Key::Down, Key::Tab}, "Button 'Install' in ListView entry 1"},
        FocusCase{"ArrowsIgnoredOnButton", kFive, {Key::Down, Key::End}, "Button 'Load featured apps'"},
        FocusCase{"EscapeAndQuitIgnored", kFive, {Key::Escape, Key::Quit}, "Button 'Load featured apps'"},
        FocusCase{"EmptyListIsAStop", {}, {Key::Tab}, "ListView (no entries)"},
        FocusCase{"EmptyListHasNoEntryButton", {}, {Key::Tab, Key::Tab}, "Button 'Load featured apps'"}),
    [](auto const& tested) { return std::string(tested.param.name); });

// Tab order is not drawing order. Refresh is drawn first, but the stops go list, entry button,
// Refresh, load button: BackTab from the load button reaches Refresh, and BackTab from there the
// entry button. From that button three Tabs pass Refresh and the load button and arrive at the
// list.
TEST_F(SurfaceTest, FocusStartsOnTheLastButtonOutsideTheList) {
  m_ui.Run([&] {
    auto panel = std::static_pointer_cast<StackPanel>(page->Content());
    auto top = MakeButton("Refresh");
    // The children are fetched before the panel is cleared, so the same elements can be added
    // again behind the new button.
    auto children = panel->Children();
    panel->ClearChildren();
    panel->AppendChild(top);
    for (auto const& child : children) panel->AppendChild(child);
  });
  SetItems({"Alpha"});
  EXPECT_EQ(Focus(), "Button 'Load featured apps'");
  Press({Key::BackTab});
  EXPECT_EQ(Focus(), "Button 'Refresh'");
  Press({Key::BackTab});
  EXPECT_EQ(Focus(), "Button 'Install' in ListView entry 0");
  Press({Key::Tab, Key::Tab, Key::Tab});
  EXPECT_EQ(Focus(), "ListView entry 0");
}

// With the focus on the list, all three rows of the selected entry are marked. One Tab later only
// its button is, but the selection mark stays on the entry.
TEST_F(SurfaceTest, FocusedEntryIsMarkedAndFollowsTheSelection) {
  SetItems(kFive);
  Render();
  Press({Key::Tab, Key::Down});
  auto const screen = Render();
  EXPECT_EQ(FocusedText(screen), "> Beta  by Corvanta Labs\n  [image: ms-appx:///Assets/Beta.png]\n  [ Install ]");
  Press({Key::Tab});
  EXPECT_EQ(FocusedText(Render()), "[ Install ]");
  EXPECT_TRUE(Shows(Render(), "> Beta"));
}

// No drawing comes before the keys, so the focus and the entry's button must work on a page that
// was never rendered. The exact log also shows that the load button was not clicked again on the
// way to Gamma.
TEST_F(SurfaceTest, EnterClicksTheFocusedButtonOnce) {
  SetItems(kFive);
  Press({Key::Enter});
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"load"}));
  Press({Key::Tab, Key::Down, Key::Down, Key::Tab, Key::Enter});
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"install Gamma"}));
}

TEST_F(SurfaceTest, EnterOnTheListClicksTheSelectedItem) {
  SetItems(kFive);
  Render();
  Press({Key::Tab, Key::Down, Key::Enter});
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"item click Beta"}));

  // The focus is still on the same entry, so the second Enter differs only in this switch.
  m_ui.Run([&] { list->IsItemClickEnabled(false); });
  Press({Key::Enter});
  EXPECT_TRUE(TakeLog().empty());
}

TEST_F(SurfaceTest, ErrorsFromHandlersReachTheUnhandledErrorRoute) {
  m_ui.Run([&] {
    // This handler is added to the one from BuildPage and does not replace it. They run in the
    // order they were added, so "load" is logged before the exception.
    load->Click([](IInspectable const&, Windows::UI::Xaml::RoutedEventArgs const&) {
      throw hresult_error(E_FAIL, "the catalogue could not be loaded");
    });
  });
  Press({Key::Enter});
  auto const routed = errors.Errors();
  ASSERT_EQ(routed.size(), 1u);
  EXPECT_EQ(routed[0].code, E_FAIL);
  EXPECT_EQ(routed[0].message, "the catalogue could not be loaded");
  // The error must be reported on the thread where the handler threw, not on the one that sent the
  // key.
  EXPECT_EQ(routed[0].thread, m_ui.Id());
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"load"}));  // the first handler still ran
  EXPECT_EQ(Focus(), "Button 'Load featured apps'");
}

// Checks that the cost of drawing depends on the height of the screen and not on the length of the
// list: the number of entries made must stay small wherever the selection goes.
TEST_F(SurfaceTest, MillionItemsRealizeOnlyTheEntriesInView) {
  m_ui.Run([&] {
    // A thousand boxed names are shared by the million items to keep the test quick. Item i is
    // called App (i % 1000), so the last one, 999999, reads App 999. All are added in a single
    // call on the UI thread.
    std::vector<IInspectable> names;
    for (int i = 0; i < 1000; ++i) names.push_back(box_value("App " + winrt::to_hstring(i)));
    for (std::uint32_t i = 0; i < 1'000'000; ++i) list->AppendItem(names[i % names.size()]);
  });
  // 30 rows: two for the label and the button, 28 for the list: nine entries whole.
  constexpr std::size_t kInView = 10;
  auto const realized = [&] { return m_ui.Run([&] { return list->RealizedCount(); }); };

  auto screen = Render();
  EXPECT_EQ(screen.lines.size(), static_cast<std::size_t>(kHeight));
  EXPECT_LE(realized(), kInView);
  EXPECT_EQ(screen.lines[1].text, "> App 0  by Corvanta Labs");

  Press({Key::Tab, Key::End});
  screen = Render();
  EXPECT_EQ(Focus(), "ListView entry 999999");
  ASSERT_GE(screen.lines.size(), 4u);
  // Counting from the end, the button is the last line and the entry's three rows stand above it,
  // so its title is the fourth from the bottom.
  EXPECT_EQ(screen.lines[screen.lines.size() - 4].text, "> App 999  by Corvanta Labs");  // just above the button
  EXPECT_EQ(screen.lines.back().text, "[ Load featured apps ]");
  // After a jump the list may still hold entries made for the earlier view, so the limit is wider
  // than one screen, though still independent of the item count.
  EXPECT_LE(realized(), 3 * kInView);

  Press({Key::PageUp});
  Render();
  EXPECT_EQ(Focus(), "ListView entry 999990");  // a page is the entries that fitted whole
  EXPECT_LE(realized(), 3 * kInView);
}

TEST_F(SurfaceTest, SelectionScrollsIntoView) {
  std::vector<std::string> names;
  for (int i = 0; i < 20; ++i) names.push_back("App" + winrt::to_hstring(i));
  SetItems(names);
  Render(kWidth, 11);  // nine rows for the list: three entries
  Press({Key::Tab, Key::Down, Key::Down, Key::Down});
  auto screen = Render(kWidth, 11);
  EXPECT_EQ(Texts(screen)[1], "  App1  by Corvanta Labs");
  EXPECT_EQ(Texts(screen)[7], "> App3  by Corvanta Labs");
  Press({Key::Up, Key::Up, Key::Up});
  screen = Render(kWidth, 11);
  EXPECT_EQ(Texts(screen)[1], "> App0  by Corvanta Labs");
}

// Item names and captions can come from outside the application, so both are drawn through the
// sanitiser. A carriage return in a name becomes a symbol and does not start a new row.
TEST_F(SurfaceTest, HostileTextsRenderHarmlessly) {
  SetItems({"\x1b[2J\x1b[31mred", "csi\xc2\x9bH", "bell\x07\rcr", "bad\xff\xc0\xaf"});
  m_ui.Run([&] { load->Content(box_value("Load\x1b]0;pwned\x07")); });
  auto const screen = Render();
  for (auto const& line : screen.lines) {
    EXPECT_EQ(SanitizeForTerminal(line.text), line.text);
    for (char c : line.text) EXPECT_GE(static_cast<unsigned char>(c), 0x20) << line.text;
    EXPECT_EQ(line.text.find("\xc2\x9b"), std::string::npos);
  }
  EXPECT_TRUE(Shows(screen, "> \u241b[2J\u241b[31mred  by Corvanta Labs"));
  EXPECT_TRUE(Shows(screen, "  csi\ufffdH  by Corvanta Labs"));
  EXPECT_TRUE(Shows(screen, "  bell\u2407\u240dcr  by Corvanta Labs"));
  EXPECT_TRUE(Shows(screen, "  bad\ufffd\ufffd\ufffd  by Corvanta Labs"));
  EXPECT_TRUE(Shows(screen, "[ Load\u241b]0;pwned\u2407 ]"));
}

TEST_F(SurfaceTest, LongLinesAreCutToTheWidthKeepingTheFocus) {
  m_ui.Run([&] { load->Content(box_value(std::string(200, 'x'))); });
  auto const screen = Render(40, kHeight);
  for (auto const& line : screen.lines) EXPECT_LE(DisplayWidth(line.text), 40u) << line.text;
  auto const& button = screen.lines.back();
  // 2 + 37 + 1 columns fill the 40 exactly, and the closing bracket is lost with the rest of the
  // caption.
  EXPECT_EQ(button.text, "[ " + std::string(37, 'x') + "\u2026");
  EXPECT_EQ(button.focusBegin, 0u);
  // The offset is in bytes: 2 + 37 = 39 is where the three bytes of the ellipsis begin, so the
  // ellipsis itself is outside the focus.
  EXPECT_EQ(button.focusEnd, 39u);
}

// At most three banners are drawn, so the oldest of four is missing. They take rows above the page
// and push it down. A line feed in a message becomes a symbol, which keeps a banner to one row.
TEST_F(SurfaceTest, BannersShowTheNewestErrorsFirst) {
  for (auto const* message : {"first", "second", "third", "fourth\x1b[2J\nline"}) {
    m_ui.Run([&] { surface->ShowBanner(message); });
  }
  auto const screen = Render();
  ASSERT_GE(screen.lines.size(), 4u);
  EXPECT_EQ(screen.lines[0].text, "Error: fourth\u241b[2J\u240aline");
  EXPECT_EQ(screen.lines[1].text, "Error: third");
  EXPECT_EQ(screen.lines[2].text, "Error: second");
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(screen.lines[i].emphasis);
  EXPECT_EQ(screen.lines[3].text, "App version: 2.5.17.0");
  EXPECT_FALSE(screen.lines[3].emphasis);
}

// The selection belongs to an item, not to a position. Inserting Zeta in front moves Gamma from 2
// to 3. Removing index 3 three times takes Gamma, Delta and Epsilon, and of the three items left
// the last has index 2. After the list was emptied, new items start again at entry 0, and the
// focus never leaves the list.
TEST_F(SurfaceTest, SelectionFollowsItsItemAndClampsWhenItGoes) {
  SetItems(kFive);
  Press({Key::Tab, Key::Down, Key::Down});
  m_ui.Run([&] { list->InsertItemAt(0, box_value("Zeta")); });
  EXPECT_EQ(Focus(), "ListView entry 3");  // still Gamma
  m_ui.Run([&] {
    list->RemoveItemAt(3);
    list->RemoveItemAt(3);
    list->RemoveItemAt(3);
  });
  EXPECT_EQ(Focus(), "ListView entry 2");  // Gamma went: the last one left
  m_ui.Run([&] { list->ClearItems(); });
  EXPECT_EQ(Focus(), "ListView (no entries)");
  EXPECT_TRUE(Shows(Render(), "(no entries)"));
  SetItems({"Eta", "Theta"});
  EXPECT_EQ(Focus(), "ListView entry 0");
  Press({Key::Enter});
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"item click Eta"}));
}

// The focused button disappears with its entry. The focus goes to the list and not to the next
// entry's button, so the Enter that follows clicks the item Beta and installs nothing.
TEST_F(SurfaceTest, EntryButtonHandsTheFocusToItsListWhenItsEntryGoes) {
  SetItems(kFive);
  Press({Key::Tab, Key::Tab});
  EXPECT_EQ(Focus(), "Button 'Install' in ListView entry 0");
  m_ui.Run([&] { list->RemoveItemAt(0); });
  EXPECT_EQ(Focus(), "ListView entry 0");
  Press({Key::Enter});
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"item click Beta"}));
}

// The old tree is drawn and focused first, so the surface has had reason to refer to it. If it
// kept an owning pointer to an element, the weak pointers would not expire.
TEST_F(SurfaceTest, ReplacedTreeIsNotKeptAndGetsTheStartingFocus) {
  SetItems(kFive);
  Render();
  Press({Key::Tab, Key::Tab});
  std::weak_ptr<ListView> const oldList = list;
  std::weak_ptr<Page> const oldPage = page;
  m_ui.Run([&] {
    auto replacement = make_self<StackPanel>();
    auto other = MakeButton("Retry");
    replacement->AppendChild(Text("Something else"));
    replacement->AppendChild(other);
    window->Content(replacement);
    // The fixture's own pointers must go too, or they would keep the old tree alive. This happens
    // inside Run, so the elements are destroyed on the UI thread.
    list.reset();
    page.reset();
    load.reset();
  });
  EXPECT_TRUE(oldList.expired());
  EXPECT_TRUE(oldPage.expired());
  EXPECT_EQ(Focus(), "Button 'Retry'");
  EXPECT_EQ(Texts(Render()), (std::vector<std::string>{"Something else", "[ Retry ]"}));
}

// A window can be without content for a while. Keys then find no stop to move to, and pressing
// them must raise no error.
TEST_F(SurfaceTest, WindowWithoutContentDrawsNothingAndTakesKeys) {
  m_ui.Run([&] { window->Content(nullptr); });
  EXPECT_TRUE(Render().lines.empty());
  Press({Key::Tab, Key::Enter});
  EXPECT_EQ(Focus(), "nothing");
  EXPECT_TRUE(errors.Errors().empty());
}

TEST_F(SurfaceTest, UsedOffTheUiThreadFailsWithWrongThread) {
  // The call is made directly from the test's thread, without Run, and must be refused with an
  // error instead of reading the elements from there.
  EXPECT_THROW_HRESULT(surface->Render(kWidth, kHeight), RPC_E_WRONG_THREAD, "belongs to the UI thread");
  surface->ShowBanner("from a pool thread");  // banners come from any thread
  EXPECT_EQ(surface->Banners(), (std::vector<std::string>{"from a pool thread"}));
}

}  // namespace
}  // namespace winrt::impl
