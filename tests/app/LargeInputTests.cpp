// Large valid input: a catalogue of a million entries, and an entry whose description is
// ten megabytes. The list creates presentations only for the entries in view, so its
// length costs nothing to draw or scroll; a dialog draws what fits on the screen.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/foundation/Strings.h"
#include "platform/foundation/UnhandledError.h"
#include "platform/host/Sanitize.h"
#include "platform/xaml/ListView.h"
#include "support/CatalogueFixture.h"
#include "support/CatalogueTestNames.h"

namespace corvanta_test {
namespace {

using ::testing::Not;

constexpr std::uint32_t kMillion = 1'000'000;

std::string MillionShortEntries() {
  std::string text;
  text.reserve(std::size_t{kMillion} * 24);
  text += '[';
  for (std::uint32_t i = 1; i <= kMillion; ++i) {
    if (i > 1) text += ',';
    auto const id = winrt::to_hstring(static_cast<std::int64_t>(i));
    text += "{\"id\":" + id + ",\"name\":\"E" + id + "\"}";
  }
  text += ']';
  return text;
}

class LargeInputTest : public CatalogueTest {
 protected:
  std::shared_ptr<impl::ListView> List() {
    return std::dynamic_pointer_cast<impl::ListView>(FindInWindow("ListViewFeatured"));
  }
  std::size_t RealizedCount() {
    return host.RunOnUi([this] { return List()->RealizedCount(); });
  }
  // Every drawn line fits the screen, and there are no more of them than it has rows.
  void ExpectScreenBounded() {
    auto const screen = host.ReadScreen();
    EXPECT_LE(screen.lines.size(), static_cast<std::size_t>(screen.height));
    for (auto const& line : screen.lines) {
      EXPECT_LE(impl::DisplayWidth(line.text), static_cast<std::size_t>(screen.width)) << line.text;
    }
  }
};

// A line of the screen shows entry `name` (as drawn from the template: the name alone on its line).
bool Shows(std::vector<std::string> const& lines, std::string const& name) {
  for (auto const& line : lines) {
    if (line.find(name + " ") != std::string::npos || line.ends_with(name)) return true;
  }
  return false;
}

TEST_F(LargeInputTest, AMillionEntriesAreListedAndScrolledRealizingOnlyWhatIsInView) {
  server->Respond("/api/apps", JsonReply(MillionShortEntries()));
  StartWithServer();
  PressLoad();
  ASSERT_TRUE(WaitUntilRequestsEnd(std::chrono::seconds(50)));
  ASSERT_TRUE(host.UnhandledErrors().empty()) << host.UnhandledErrors().front().message;
  ASSERT_EQ(host.RunOnUi([this] { return List()->ItemCount(); }), kMillion);

  auto const rows = static_cast<std::size_t>(CatalogueOptions().height);
  auto top = host.ScreenText();
  EXPECT_TRUE(Shows(top, "E1")) << host.ScreenDump();
  EXPECT_LE(RealizedCount(), rows) << "only the entries in view";
  ExpectScreenBounded();

  host.PressKey(Key::Tab);  // from the load button to the list
  host.PressKey(Key::End);
  auto const bottom = host.ScreenText();
  EXPECT_TRUE(Shows(bottom, "E1000000")) << host.ScreenDump();
  EXPECT_FALSE(Shows(bottom, "E1")) << "the first entry has scrolled out of view";
  EXPECT_LE(RealizedCount(), 2 * rows) << "the entries in view at the top and at the end";
  ExpectScreenBounded();

  host.PressKey(Key::PageUp);
  host.PressKey(Key::Home);
  EXPECT_TRUE(Shows(host.ScreenText(), "E1"));
  EXPECT_LE(RealizedCount(), 3 * rows);
  EXPECT_TRUE(host.RunOnUi([] { return true; })) << "the UI thread still answers";
  EXPECT_TRUE(host.UnhandledErrors().empty());
}

TEST_F(LargeInputTest, ATenMegabyteDescriptionIsShownInTheDetailsDialogAndDrawnWithinTheScreen) {
  std::string description;
  description.reserve(10u << 20);
  while (description.size() < (10u << 20)) description += "a word or two, ";
  std::string const oneWord(1u << 20, 'w');  // a line with no place to break
  server->Respond("/api/apps", JsonReply(R"([{"id":1,"name":"Huge","author":"Ada","description":")" + description +
                                         R"(\n)" + oneWord + R"(","capabilities":"internetClient"}])"));
  StartWithServer();
  PressLoad();
  ASSERT_TRUE(WaitUntilRequestsEnd(std::chrono::seconds(30)));
  ASSERT_EQ(ListedNames(), std::vector<std::string>{"Huge"});

  host.RunOnUi([this] { impl::InvokeGuarded([&] { List()->RaiseItemClick(0); }); });
  auto dialog = WaitForDialog();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->title, "Huge by Ada");
  EXPECT_EQ(dialog->content,
            "Description: " + description + "\n" + oneWord + "\r\nDownloads: 0\r\nCapabilities: internetClient");

  ExpectScreenBounded();
  auto const drawn = host.ScreenDump();
  EXPECT_THAT(drawn, HasSubstr("Huge by Ada"));
  EXPECT_THAT(drawn, HasSubstr("Description: a word or two,"));
  EXPECT_THAT(drawn, HasSubstr("\u2026")) << "what does not fit is marked as cut";
  EXPECT_THAT(drawn, HasSubstr("[ Install ]  [ Close ]")) << "the commands stay in view";
  EXPECT_THAT(drawn, Not(HasSubstr("Capabilities:"))) << "far below the screen";

  host.PressKey(Key::Escape);
  EXPECT_TRUE(NoDialogNow());
  EXPECT_TRUE(host.UnhandledErrors().empty());
}

}  // namespace
}  // namespace corvanta_test
