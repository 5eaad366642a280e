// What the request log makes of a path: readable text stays, anything a terminal would act on
// is written as an escape.

#include <gtest/gtest.h>

#include <string>

#include "RequestLog.h"

namespace corvanta_test {
namespace {

using Corvanta::CatalogueServer::RequestLog;

struct PrintableCase {
  // Becomes the last part of the test's name, so it must be unique and made of letters, digits or
  // underscores.
  char const* name;
  std::string text;
  std::string shown;
};

// GoogleTest finds this overload by argument type and uses it in its messages, which keeps the raw
// control bytes of the case out of the test output.
void PrintTo(PrintableCase const& c, std::ostream* os) { *os << c.name; }

class RequestLogPrintable : public ::testing::TestWithParam<PrintableCase> {};

TEST_P(RequestLogPrintable, ShowsThePath) { EXPECT_EQ(RequestLog::Printable(GetParam().text), GetParam().shown); }

INSTANTIATE_TEST_SUITE_P(
    Paths, RequestLogPrintable,
    ::testing::Values(PrintableCase{"Ascii", "/api/app/12", "/api/app/12"},
                      PrintableCase{"Utf8", "/app_icons/日記帳 Ålesund 🌙", "/app_icons/日記帳 Ålesund 🌙"},
                      PrintableCase{"Escape", "/\x1b[2J", "/\\x1b[2J"},
                      PrintableCase{"NulAndNewline", std::string("/a\0b\nc", 6), "/a\\x00b\\x0ac"},
                      PrintableCase{"Delete", "/\x7f", "/\\x7f"},
                      PrintableCase{"C1ControlCsi",
                                    "/\xc2\x9b"
                                    "31m",
                                    "/\\u009b31m"},
                      PrintableCase{"FirstAfterC1", "/\xc2\xa0", "/\xc2\xa0"},
                      PrintableCase{"Backslash", "/a\\b", "/a\\\\b"},
                      PrintableCase{"LoneContinuationByte", "/\x9b", "/\\x9b"},
                      PrintableCase{"OverlongSlash", "/\xc0\xaf", "/\\xc0\\xaf"},
                      PrintableCase{"Surrogate", "/\xed\xa0\x80", "/\\xed\\xa0\\x80"},
                      PrintableCase{"Truncated", "/\xe6\x97", "/\\xe6\\x97"},
                      PrintableCase{"BeyondUnicode", "/\xf4\x90\x80\x80", "/\\xf4\\x90\\x80\\x80"}),
    [](auto const& tested) { return std::string(tested.param.name); });

}  // namespace
}  // namespace corvanta_test
