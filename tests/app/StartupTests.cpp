// Start-up: from the process entry to the page, and what stops it.

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/xaml/ListView.h"
#include "platform/xaml/TextBlock.h"
#include "support/AppFixture.h"

namespace corvanta_test {
namespace {

using namespace winrt;
using namespace winrt::Windows::UI::Xaml;

TEST_F(AppTest, StartsToThePageWithItsVersionAnEmptyListAndTheLoadButton) {
  StartApp(OptionsFor(package));

  // Elements are looked up and read on the UI thread. An ASSERT inside the lambda returns from the
  // lambda alone, so the screen dump below is still checked after a failure here.
  host.RunOnUi([] {
    auto label = std::dynamic_pointer_cast<impl::TextBlock>(FindInWindow("AppVersionLabel"));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->Text(), "App version: 1.0.0");
    auto list = std::dynamic_pointer_cast<impl::ListView>(FindInWindow("ListViewFeatured"));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->ItemCount(), 0u);
    EXPECT_TRUE(list->IsItemClickEnabled());
    EXPECT_TRUE(std::dynamic_pointer_cast<impl::Button>(FindInWindow("LoadFeaturedButton")));
  });
  auto screen = host.ScreenDump();
  EXPECT_NE(screen.find("App version: 1.0.0"), std::string::npos) << screen;
  EXPECT_TRUE(host.UnhandledErrors().empty());
}

struct VersionCase {
  std::string manifestVersion;
  std::string label;
};

class VersionLabelTest : public AppTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(VersionLabelTest, ShowsMajorMinorAndBuild) {
  // The fixture's own package keeps its version, so a second one is written with the version under
  // test, and the options must name that one.
  TempPackage versioned(GetParam().manifestVersion);
  StartApp(OptionsFor(versioned));
  auto text =
      host.RunOnUi([] { return std::dynamic_pointer_cast<impl::TextBlock>(FindInWindow("AppVersionLabel"))->Text(); });
  EXPECT_EQ(text, GetParam().label);
}

INSTANTIATE_TEST_SUITE_P(Versions, VersionLabelTest,
                         ::testing::Values(VersionCase{"1.0.0.0", "App version: 1.0.0"},
                                           VersionCase{"2.5.17.0", "App version: 2.5.17"},
                                           VersionCase{"1.4.12.7", "App version: 1.4.12"},
                                           VersionCase{"0.0.0.0", "App version: 0.0.0"},
                                           VersionCase{"65535.65535.65535.65535", "App version: 65535.65535.65535"},
                                           VersionCase{"007.01.0.0", "App version: 7.1.0"}),
                         [](auto const& param) {
                           auto name = param.param.manifestVersion;
                           std::replace(name.begin(), name.end(), '.', '_');
                           return "v" + name;
                         });

struct BadManifestCase {
  std::string name;
  std::optional<std::string> manifest;  // nullopt: no manifest at all
  std::string expected;                 // part of the start-up message
};

class BadManifestTest : public AppTest, public ::testing::WithParamInterface<BadManifestCase> {};

// Start itself returns true even for a bad manifest. The failure shows afterwards, as exit code 1
// from Quit and as a single start-up error that names the manifest file.
TEST_P(BadManifestTest, StopsStartUpWithOneClearLine) {
  auto const& c = GetParam();
  if (c.manifest) {
    package.WriteManifest(*c.manifest);
  } else {
    package.RemoveFile("Package.appxmanifest");
  }
  ASSERT_TRUE(host.Start(kEntry, OptionsFor(package)));
  EXPECT_EQ(host.Quit(), std::optional<int>(1));
  auto errors = host.StartupErrors();
  // This has to be an ASSERT, because the lines below index errors[0].
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("Package.appxmanifest"), std::string::npos) << errors[0];
  EXPECT_NE(errors[0].find(c.expected), std::string::npos) << errors[0];
  EXPECT_EQ(errors[0].find('\n'), std::string::npos) << "one line: " << errors[0];
}

INSTANTIATE_TEST_SUITE_P(
    Manifests, BadManifestTest,
    ::testing::Values(BadManifestCase{"Missing", std::nullopt, "is missing"},
                      BadManifestCase{"NotXml", "<Package><Identity", "not well-formed XML"},
                      BadManifestCase{"ThreeParts", TempPackage::ManifestWithVersion("1.0.0"), "\"1.0.0\""},
                      BadManifestCase{"FiveParts", TempPackage::ManifestWithVersion("1.0.0.0.0"), "\"1.0.0.0.0\""},
                      BadManifestCase{"PartTooLarge", TempPackage::ManifestWithVersion("1.65536.0.0"),
                                      "\"1.65536.0.0\""},
                      BadManifestCase{"Letters", TempPackage::ManifestWithVersion("1.a.0.0"), "\"1.a.0.0\""},
                      BadManifestCase{"Signed", TempPackage::ManifestWithVersion("1.-1.0.0"), "\"1.-1.0.0\""},
                      BadManifestCase{"EmptyPart", TempPackage::ManifestWithVersion("1..0.0"), "\"1..0.0\""},
                      BadManifestCase{"NoIdentity", "<Package/>", "no <Identity>"},
                      BadManifestCase{"NoVersion", "<Package><Identity Name=\"a\"/></Package>", "no Version"}),
    [](auto const& param) { return param.param.name; });

// The host is told to make the runtime initialisation fail. The one error must name the call and
// give the code in hexadecimal; E_OUTOFMEMORY is 0x8007000E. A null Run() shows that no
// application came into being.
TEST_F(AppTest, AFailingRuntimeInitialisationStopsStartUpBeforeTheApplicationStarts) {
  auto options = OptionsFor(package);
  options.roInitializeResult = E_OUTOFMEMORY;
  ASSERT_TRUE(host.Start(kEntry, options));
  EXPECT_EQ(host.Quit(), std::optional<int>(1));
  auto errors = host.StartupErrors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("RoInitialize"), std::string::npos) << errors[0];
  EXPECT_NE(errors[0].find("0x8007000E"), std::string::npos) << errors[0];
  EXPECT_EQ(host.Run(), nullptr);
}

// RPC_E_CHANGED_MODE has the form of a failure code, but it means that the thread was already
// initialised with another threading model. Start-up has to go on in that case, so a plain check
// for failed codes would break this test.
TEST_F(AppTest, ChangedModeCountsAsSuccess) {
  auto options = OptionsFor(package);
  options.roInitializeResult = RPC_E_CHANGED_MODE;
  StartApp(options);
  EXPECT_TRUE(host.StartupErrors().empty());
}

class PreinitialisedEntryThreadTest : public AppTest, public ::testing::WithParamInterface<RO_INIT_TYPE> {};

// The entry thread is initialised before the application's own code runs. With both modes tried,
// one of them differs from whichever mode the entry asks for, so the agreeing and the conflicting
// case are both met.
TEST_P(PreinitialisedEntryThreadTest, StartsAsUsual) {
  auto options = OptionsFor(package);
  options.preinitialize = GetParam();
  StartApp(options);
  EXPECT_NE(host.ScreenDump().find("App version: 1.0.0"), std::string::npos) << host.ScreenDump();
}

INSTANTIATE_TEST_SUITE_P(Modes, PreinitialisedEntryThreadTest,
                         ::testing::Values(RO_INIT_SINGLETHREADED, RO_INIT_MULTITHREADED));

class CommandLineTest : public AppTest, public ::testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(CommandLineTest, IsNotRead) {
  auto options = OptionsFor(package);
  options.arguments = GetParam();
  StartApp(options);
  EXPECT_NE(host.ScreenDump().find("App version: 1.0.0"), std::string::npos);
  EXPECT_TRUE(host.UnhandledErrors().empty());
}

// No arguments, something that looks like an option, and a mix with an empty string and a terminal
// escape sequence must all lead to the same page without an unhandled error.
INSTANTIATE_TEST_SUITE_P(Arguments, CommandLineTest,
                         ::testing::Values(std::vector<std::string>{}, std::vector<std::string>{"--help"},
                                           std::vector<std::string>{"a", "", "\x1b[2J"}));

}  // namespace
}  // namespace corvanta_test
