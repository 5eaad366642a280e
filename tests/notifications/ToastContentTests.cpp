// Toast content: the XML the builder makes from any line of text, and the XML document
// that carries it.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/notifications/ToastContentBuilder.h"
#include "platform/notifications/ToastNotification.h"
#include "platform/notifications/ToastNotificationManager.h"
#include "platform/notifications/ToastNotifier.h"
#include "platform/notifications/XmlDocument.h"
#include "support/HresultAssert.h"

namespace winrt::impl {
namespace {

using Windows::Data::Xml::Dom::XmlDocument;
using Windows::UI::Notifications::ToastContentBuilder;

constexpr std::string_view kOpen = R"(<toast><visual><binding template="ToastGeneric">)";
constexpr std::string_view kClose = "</binding></visual></toast>";

// The result is compared character for character, so the parts are joined with no space or line
// break between them.
std::string ToastXml(std::string_view texts) { return std::string(kOpen) + std::string(texts) + std::string(kClose); }

// Reads through the implementation object and gives the content with its references resolved: `x
// &lt; y` in the XML comes back as `x < y`.
std::vector<hstring> TextsOf(XmlDocument const& document) {
  return get_self<impl::XmlDocument>(document)->InnerTextsOf("text");
}

// `escaped` differs from `text` where markup is escaped, and `text` differs from `line` where a
// character cannot be carried and U+FFFD takes its place. For plain text the three are equal.
struct LineCase {
  char const* name;
  std::string line;
  std::string escaped;  // as the <text> element's content in the XML
  std::string text;     // as a reader of the XML gets it back
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of its
// raw bytes.
void PrintTo(LineCase const& tested, std::ostream* os) { *os << tested.name; }

class ToastLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(ToastLineTest, LineBecomesOneTextNodeThatReadsBack) {
  auto const& param = GetParam();
  auto const xml = ToastContentBuilder().AddText(param.line).GetXml().GetXml();
  EXPECT_EQ(xml, ToastXml("<text>" + param.escaped + "</text>"));
  // A new document parses the string again, so the second check covers the reader as well as the
  // builder.
  XmlDocument reread;
  reread.LoadXml(xml);
  EXPECT_EQ(TextsOf(reread), (std::vector<hstring>{param.text}));
}

// Replacement follows the bytes. E2 82 is the start of one three-byte sequence, so the cut gives
// one U+FFFD; in ED A0 80 the A0 may not follow ED, so the three bytes give three. EF BF BE and EF
// BF BF are well-formed UTF-8 but encode U+FFFE and U+FFFF, which XML does not allow, so they give
// one each. The NUL case passes its length, 3, because a plain literal would end at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Table, ToastLineTest,
    ::testing::Values(LineCase{"Plain", "Started downloading Alpha", "Started downloading Alpha",
                               "Started downloading Alpha"},
                      LineCase{"ApostropheFirst", "'Alpha' is ready", "'Alpha' is ready", "'Alpha' is ready"},
                      LineCase{"LessThan", "<b>Alpha</b>", "&lt;b&gt;Alpha&lt;/b&gt;", "<b>Alpha</b>"},
                      LineCase{"Ampersand", "R&D &amp; more", "R&amp;D &amp;amp; more", "R&D &amp; more"},
                      LineCase{"Quotes", "say \"hi\"", "say \"hi\"", "say \"hi\""},
                      LineCase{"NonAscii", "Gr\u00fc\u00dfe \u65e5\u672c \U0001F389",
                               "Gr\u00fc\u00dfe \u65e5\u672c \U0001F389", "Gr\u00fc\u00dfe \u65e5\u672c \U0001F389"},
                      LineCase{"ControlCharacter", "a\x01z", "a\ufffdz", "a\ufffdz"},
                      LineCase{"NulCharacter", std::string("a\0z", 3), "a\ufffdz", "a\ufffdz"},
                      LineCase{"EscapeSequence", "\x1b[31mred", "\ufffd[31mred", "\ufffd[31mred"},
                      LineCase{"TabAndLineFeedKept", "a\tb\nc", "a\tb\nc", "a\tb\nc"},
                      LineCase{"InvalidBytes", "bad\xff\xfe!", "bad\ufffd\ufffd!", "bad\ufffd\ufffd!"},
                      LineCase{"CutSequence", "cut\xe2\x82", "cut\ufffd", "cut\ufffd"},
                      LineCase{"EncodedSurrogate", "s\xed\xa0\x80", "s\ufffd\ufffd\ufffd", "s\ufffd\ufffd\ufffd"},
                      LineCase{"Noncharacters", "n\xef\xbf\xbe\xef\xbf\xbf", "n\ufffd\ufffd", "n\ufffd\ufffd"},
                      LineCase{"Empty", "", "", ""}),
    [](auto const& tested) { return std::string(tested.param.name); });

TEST(ToastContentTest, LinesKeepTheirOrderAndTheBuilderChains) {
  ToastContentBuilder const builder;
  // AddText works on a const builder and gives back one equal to it, so lines added through the
  // chain show up in `builder` itself.
  auto const same = builder.AddText("Alpha installed").AddText("Version 1.2");
  EXPECT_EQ(same, builder);
  EXPECT_EQ(builder.GetXml().GetXml(), ToastXml("<text>Alpha installed</text><text>Version 1.2</text>"));
  // With no lines the binding closes itself, whereas an empty line still gives an open and a close
  // tag, as the "Empty" case above expects.
  EXPECT_EQ(ToastContentBuilder().GetXml().GetXml(),
            "<toast><visual><binding template=\"ToastGeneric\"/></visual></toast>");
}

TEST(XmlDocumentTest, GivesBackWhatItReadWithoutDeclarationOrIndentation) {
  XmlDocument document;
  // A document that has loaded nothing gives an empty string and does not throw.
  EXPECT_EQ(document.GetXml(), "");
  document.LoadXml("<?xml version=\"1.0\"?>\n<toast>\n<visual><text a='1'>x &lt; y</text></visual></toast>");
  // Writing normalizes: the declaration and the line breaks between elements are gone and single
  // quotes become double, while `&lt;` stays escaped so that the output can be parsed again.
  EXPECT_EQ(document.GetXml(), "<toast><visual><text a=\"1\">x &lt; y</text></visual></toast>");
  EXPECT_EQ(TextsOf(document), (std::vector<hstring>{"x < y"}));
}

struct MalformedCase {
  char const* name;
  std::string xml;
  std::string where;
};

void PrintTo(MalformedCase const& tested, std::ostream* os) { *os << tested.name; }

class MalformedXmlTest : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedXmlTest, FailsWithInvalidXmlNamingWhereAndKeepsTheDocument) {
  XmlDocument document;
  // Something valid is loaded first, so the last check can tell a document left as it was from one
  // emptied or half filled by the failed load.
  document.LoadXml("<toast/>");
  EXPECT_THROW_HRESULT(document.LoadXml(GetParam().xml), WEB_E_INVALID_XML, GetParam().where);
  EXPECT_EQ(document.GetXml(), "<toast/>");
}

// Lines and columns count from 1. In "Unclosed" the second line, `<visual>`, is 8 characters long,
// so column 8 is its last one. In "Mismatched" two spaces and `<a>` take columns 1 to 5 and `</`
// takes 6 and 7, so column 8 is the `b` that does not match.
INSTANTIATE_TEST_SUITE_P(Table, MalformedXmlTest,
                         ::testing::Values(MalformedCase{"Empty", "", "line 1, column 1: no document element"},
                                           MalformedCase{"Unclosed", "<toast>\n<visual>", "line 2, column 8"},
                                           MalformedCase{"Mismatched", "<toast>\n  <a></b>", "line 2, column 8"},
                                           MalformedCase{"SecondRoot", "<a/>\n<b/>",
                                                         "line 2, column 1: a second root"}),
                         [](auto const& tested) { return std::string(tested.param.name); });

TEST(ToastNotificationTest, NullsAreRefused) {
  using Windows::UI::Notifications::ToastNotification;
  // The two nulls are caught at different points: a null document when the notification is made, a
  // null notification when it is shown.
  EXPECT_THROW_HRESULT(ToastNotification(XmlDocument(nullptr)), E_INVALIDARG, "needs an XML document");
  auto const notifier = Windows::UI::Notifications::ToastNotificationManager::CreateToastNotifier();
  EXPECT_THROW_HRESULT(notifier.Show(ToastNotification(nullptr)), E_INVALIDARG, "not a null one");
  // A default-constructed document is empty but not null, so a notification accepts it.
  XmlDocument const content;
  EXPECT_EQ(ToastNotification(content).Content(), content);
}

}  // namespace
}  // namespace winrt::impl
