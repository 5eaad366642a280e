// What the renderer draws over the page: a dialog's centred box, toasts in the top-right
// corner. Drawn over hand-made screens, so every column can be checked.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/Renderer.h"
#include "platform/host/Sanitize.h"

namespace winrt::impl {
namespace {

// Lines start with an empty focus range (0 to 0) and no emphasis, so any focus or emphasis seen
// later was set by the test or by the overlay. A page may hold fewer lines than `height`: DrawOver
// adds the rows its box needs, which is how the tests with an empty page still get a box.
Screen Page(int width, int height, std::vector<std::string> const& texts) {
  Screen screen;
  screen.width = width;
  screen.height = height;
  for (auto const& text : texts) screen.lines.push_back(ScreenLine{text, 0, 0, false});
  return screen;
}

std::vector<std::string> Texts(Screen const& screen) {
  std::vector<std::string> texts;
  for (auto const& line : screen.lines) texts.push_back(line.text);
  return texts;
}

// The focus is a half-open range of byte offsets, not of columns, so it can be cut out with
// substr. An empty range gives an empty string.
std::string Focused(ScreenLine const& line) {
  return line.text.substr(line.focusBegin, line.focusEnd - line.focusBegin);
}

// Every line safe to draw and within the screen's width.
void ExpectDrawable(Screen const& screen) {
  for (auto const& line : screen.lines) {
    // Text that is already harmless passes the sanitiser unchanged. The two checks below look at
    // the bytes themselves, so they hold even if the sanitiser wrongly accepted a C0 control or
    // U+009B, the one-character form of ESC [.
    EXPECT_EQ(SanitizeForTerminal(line.text), line.text);
    for (char c : line.text) EXPECT_GE(static_cast<unsigned char>(c), 0x20) << line.text;
    EXPECT_EQ(line.text.find("\xc2\x9b"), std::string::npos) << line.text;
    // Width is compared in columns, while the focus offsets below are compared with the size in
    // bytes. A line of wide characters has different values for the two.
    EXPECT_LE(DisplayWidth(line.text), static_cast<std::size_t>(screen.width)) << line.text;
    EXPECT_LE(line.focusBegin, line.focusEnd);
    EXPECT_LE(line.focusEnd, line.text.size());
  }
  EXPECT_LE(screen.lines.size(), static_cast<std::size_t>(screen.height));
}

TEST(DialogOverlayTest, DrawsACentredBoxWithItsTextsAndTheFocusedCommand) {
  auto screen = Page(60, 13, {"App version: 2.5.17.0", "[ Load featured apps ]"});
  // The page gets a focus of its own, so the loop at the end can show that opening a dialog takes
  // it away.
  screen.lines[1].focusEnd = screen.lines[1].text.size();
  DialogOverlay({"Install Alpha?", "Alpha by Corvanta Labs\nVersion 1.2", {"Install", "Close"}, 1}).DrawOver(screen);

  // The widest content is 22 columns (both the author line and the button row), and a border and a
  // space on either side make 26. The left margin is (60 - 26) / 2 = 17. The top row is (13 - 8) /
  // 2 = 2, rounded down, so the box starts right under the two page lines.
  EXPECT_EQ(Texts(screen), (std::vector<std::string>{
                               "App version: 2.5.17.0",
                               "[ Load featured apps ]",
                               "                 +------------------------+",
                               "                 | Install Alpha?         |",
                               "                 |                        |",
                               "                 | Alpha by Corvanta Labs |",
                               "                 | Version 1.2            |",
                               "                 |                        |",
                               "                 | [ Install ]  [ Close ] |",
                               "                 +------------------------+",
                           }));
  // 26 columns in 60, 8 rows in 13: centred.
  EXPECT_TRUE(screen.lines[3].emphasis);
  EXPECT_FALSE(screen.lines[5].emphasis);
  // The view's last value, 1, is an index into the commands, so Close has the focus and not
  // Install.
  EXPECT_EQ(Focused(screen.lines[8]), "[ Close ]");
  for (std::size_t i = 0; i < screen.lines.size(); ++i) {
    if (i == 8) continue;
    EXPECT_EQ(screen.lines[i].focusBegin, screen.lines[i].focusEnd) << "line " << i << " keeps a focus";
  }
}

// The box covers all five rows here. Its texts need far fewer than 24 columns, so the width seen
// is what a nearly empty dialog gets. With no title there is no title row either: the text follows
// the top border directly.
TEST(DialogOverlayTest, ThePageStaysVisibleBesideTheBox) {
  std::string const row(40, 'x');
  std::string wideRow = "a";  // then 19 wide characters: 39 columns
  // The wide characters start at the odd columns 1, 3, 5 and so on. The one at 7-8 straddles the
  // left edge of the box and the one at 31-32 its right edge, so both cuts are tested by one row.
  for (int i = 0; i < 19; ++i) wideRow += i % 2 ? "\u672c" : "\u65e5";
  auto screen = Page(40, 5, {row, wideRow, row, row, row});
  DialogOverlay({"", "Hi", {"OK"}, 0}).DrawOver(screen);
  ExpectDrawable(screen);
  // A 24-column box from column 8: the page's columns 0-7 and 32-39 are kept.
  EXPECT_EQ(screen.lines[0].text, "xxxxxxxx+----------------------+xxxxxxxx");
  EXPECT_EQ(screen.lines[2].text, "xxxxxxxx|                      |xxxxxxxx");
  EXPECT_EQ(screen.lines[3].text, "xxxxxxxx| [ OK ]               |xxxxxxxx");
  // A wide character cut by an edge of the box gives way to a space.
  EXPECT_EQ(screen.lines[1].text, "a\u65e5\u672c\u65e5 | Hi                   | \u65e5\u672c\u65e5");
  EXPECT_EQ(DisplayWidth(screen.lines[1].text), 39u);
}

// The page is empty, so whatever is found in the joined lines was drawn by the dialog. The
// trailing space in the expected pieces shows that padding follows the replaced character, so the
// row was measured after sanitising.
TEST(DialogOverlayTest, HostileTextsCannotEscapeTheBox) {
  auto screen = Page(80, 24, {});
  DialogOverlay({"\x1b[31mEvil\x07", "one\x1b[2J\rstill one\r\ntwo\xc2\x9b\nthree\xff", {"\x1b]0;pwned\x07", "OK"}, 0})
      .DrawOver(screen);
  ExpectDrawable(screen);
  std::string all;
  for (auto const& line : screen.lines) all += line.text + "\n";
  EXPECT_NE(all.find("| \u241b[31mEvil\u2407 "), std::string::npos) << all;
  EXPECT_NE(all.find("| one\u241b[2J\u240dstill one "), std::string::npos) << all;  // a lone CR breaks no line
  EXPECT_NE(all.find("| two\ufffd "), std::string::npos) << all;
  EXPECT_NE(all.find("| three\ufffd "), std::string::npos) << all;
  EXPECT_NE(all.find("[ \u241b]0;pwned\u2407 ]  [ OK ]"), std::string::npos) << all;
}

// Rows are taken from the drawn screen and compared without their borders. Row 0 is the title and
// row 1 the blank under it, so the message starts at row 2.
TEST(DialogOverlayTest, LongContentWrapsToTheBoxByDisplayWidth) {
  auto screen = Page(40, 24, {});
  std::string const words = "The package Alpha could not be installed because its signature is not trusted";
  std::string const wide(30, 'w');
  std::string const cjk =
      "\u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8\u304c\u9577\u3044\u5834\u5408\u3082"
      "\u6298\u308a\u8fd4\u3059";  // 18 wide characters
  DialogOverlay({"Error", words + "\n" + wide + wide + "\n" + cjk, {"Close"}, 0}).DrawOver(screen);
  ExpectDrawable(screen);

  // The box is 38 columns at most here (a column free on each side): rows of 34.
  std::vector<std::string> rows;
  for (auto const& line : screen.lines) {
    auto const& text = line.text;
    // A content row is one free column, the border and a space. Border rows have a plus sign in
    // that place and are skipped. The button row matches too and comes last.
    if (text.size() < 4 || text.compare(1, 2, "| ") != 0) continue;
    // 39 and not 40: the free column on the right is not padded with a space.
    EXPECT_EQ(DisplayWidth(text), 39u) << text;
    // The cut is made by columns, because a row of 17 wide characters has far more than 34 bytes.
    rows.push_back(text.substr(3, PrefixBytesWithinWidth(text.substr(3), 34)));
  }
  // The indexing below would read past the end if wrapping gave fewer rows, so the test stops here
  // in that case.
  ASSERT_GE(rows.size(), 10u);
  EXPECT_EQ(rows[2], "The package Alpha could not be    ");  // broken at a space
  EXPECT_EQ(rows[3], "installed because its signature is");
  EXPECT_EQ(rows[4], "not trusted                       ");
  EXPECT_EQ(rows[5], std::string(34, 'w'));  // a word longer than the box is cut
  EXPECT_EQ(rows[6], std::string(26, 'w') + std::string(8, ' '));
  EXPECT_EQ(DisplayWidth(rows[7]), 34u);  // 17 wide characters, then the 18th on the next row
  EXPECT_TRUE(rows[8].starts_with("\u3059 ")) << rows[8];
}

// The whole dialog needs at least ten rows: two borders, the title, two blanks, four text lines
// and the buttons. None of the heights has that many, so something must give way each time, and it
// must not be the row with the focus.
TEST(DialogOverlayTest, OnASmallScreenTheButtonsStay) {
  for (int height : {1, 3, 5, 8}) {
    for (int width : {8, 20, 30}) {
      auto screen = Page(width, height, {"page"});
      DialogOverlay(
          {"A long title for a small screen", "line one\nline two\nline three\nline four", {"Install", "Close"}, 0})
          .DrawOver(screen);
      ExpectDrawable(screen);
      bool sawButtons = false;
      for (auto const& line : screen.lines) {
        // Only the opening bracket is compared, since at 8 columns the caption `[ Install ]`, 11
        // columns long, cannot be drawn whole.
        if (line.focusEnd > line.focusBegin) sawButtons = Focused(line).starts_with("[ ");
      }
      EXPECT_TRUE(sawButtons) << width << "x" << height;
    }
  }
}

// The longest text has 25 columns, so with borders and spaces the toasts take 29 and start at
// column 31. The page's first line is cut there, while its focused button ends at column 22 and
// keeps its focus range, unlike under a dialog.
TEST(ToastOverlayTest, StacksTheToastsInTheTopRightCornerNewestFirst) {
  auto screen = Page(60, 12, {"App version: 2.5.17.0 and more text on this line", "[ Load featured apps ]"});
  screen.lines[1].focusEnd = screen.lines[1].text.size();
  ToastOverlay({{"Alpha installed", "Version 1.2"}, {"Started downloading Alpha"}}).DrawOver(screen);
  EXPECT_EQ(Texts(screen), (std::vector<std::string>{
                               "App version: 2.5.17.0 and more +---------------------------+",
                               "[ Load featured apps ]         | Alpha installed           |",
                               "                               | Version 1.2               |",
                               "                               +---------------------------+",
                               "                               +---------------------------+",
                               "                               | Started downloading Alpha |",
                               "                               +---------------------------+",
                           }));
  EXPECT_EQ(Focused(screen.lines[1]), "[ Load featured apps ]");  // the page's focus, left of the toasts
}

// The name does not fit in the 20 columns left after the first two words and moves to the second
// row. Its 60 characters are cut there to 39 and an ellipsis, because a text gets no third row.
TEST(ToastOverlayTest, ALongTextWrapsOntoASecondLineAndWhatDoesNotFitIsLeftOut) {
  auto screen = Page(80, 6, {});
  std::string const name(60, 'n');
  ToastOverlay({{"Started downloading " + name}, {"older"}, {"oldest"}}).DrawOver(screen);
  ExpectDrawable(screen);
  ASSERT_EQ(screen.lines.size(), 4u);  // the second toast would need rows 4 to 6: left out
  // The toast is 44 columns wide and ends at column 80, so it starts at 36. Only spaces stand
  // before it, which lets a byte offset serve as a column.
  EXPECT_EQ(screen.lines[1].text.substr(36), "| Started downloading                      |");
  EXPECT_EQ(screen.lines[2].text.substr(36), "| " + std::string(39, 'n') + "\u2026 |");
}

// Unlike in a dialog's text, a CR LF here breaks no line: both become visible symbols. The lone
// byte 9B and the pair C2 9B give one replacement character each.
TEST(ToastOverlayTest, HostileToastTextIsSanitised) {
  auto screen = Page(50, 10, {});
  ToastOverlay({{"\x1b[2J\x9b\xc2\x9bgone\r\n"}}).DrawOver(screen);
  ExpectDrawable(screen);
  EXPECT_TRUE(screen.lines[1].text.ends_with("| \u241b[2J\ufffd\ufffdgone\u240d\u240a |")) << screen.lines[1].text;
}

}  // namespace
}  // namespace winrt::impl
