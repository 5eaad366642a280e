#include "AppFixture.h"
#include "platform/foundation/Strings.h"

#include <atomic>
#include <fstream>
#include <random>

#include "platform/xaml/DependencyObject.h"
#include "platform/xaml/FrameworkElement.h"

namespace corvanta_test {

using namespace winrt;
using namespace winrt::Windows::UI::Xaml;

TempPackage::TempPackage(std::string const& version) {
  static std::atomic<int> counter{0};
  std::random_device random;
  m_folder = std::filesystem::temp_directory_path() /
             ("corvanta-package-" + winrt::to_hstring(random()) + "-" + winrt::to_hstring(counter++));
  std::filesystem::create_directories(m_folder);
  std::filesystem::copy_file(CORVANTA_MARKUP_FILE, m_folder / "MainPage.xaml");
  WriteManifest(ManifestWithVersion(version));
}

TempPackage::~TempPackage() {
  std::error_code ignored;
  std::filesystem::remove_all(m_folder, ignored);
}

std::string TempPackage::ManifestWithVersion(std::string const& version) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
         "<Package xmlns=\"http://schemas.microsoft.com/appx/manifest/foundation/windows10\">\n"
         "  <Identity Name=\"Corvanta.CatalogueClient\" Publisher=\"CN=Corvanta\" Version=\"" +
         version + "\" />\n</Package>\n";
}

void TempPackage::WriteManifest(std::string const& text) const { WriteFile("Package.appxmanifest", text); }

void TempPackage::WriteFile(std::string const& name, std::string const& text) const {
  std::ofstream out(m_folder / name, std::ios::binary | std::ios::trunc);
  out << text;
}

void TempPackage::RemoveFile(std::string const& name) const { std::filesystem::remove(m_folder / name); }

void AppTest::StartApp(impl::TestHost::Options options) {
  ASSERT_TRUE(host.Start(kEntry, std::move(options))) << "the application did not start before the deadline";
  ASSERT_TRUE(host.IsRunning()) << "start-up failed: "
                                << (host.StartupErrors().empty() ? std::string("(no message)")
                                                                 : host.StartupErrors().front());
}

void AppTest::TearDown() {
  if (host.IsRunning()) {
    EXPECT_EQ(host.Quit(), std::optional<int>(0));
  }
}

Controls::Frame RootFrame() { return Window::Current().Content().try_as<Controls::Frame>(); }

std::shared_ptr<impl::FrameworkElement> FindByName(std::shared_ptr<impl::UIElement> const& root,
                                                   std::string const& name) {
  if (!root) return nullptr;
  if (auto element = std::dynamic_pointer_cast<impl::FrameworkElement>(root); element && element->Name() == name) {
    return element;
  }
  std::vector<std::shared_ptr<impl::UIElement>> children;
  root->AppendVisualChildren(children);
  for (auto const& child : children) {
    if (auto found = FindByName(child, name)) return found;
  }
  return nullptr;
}

std::shared_ptr<impl::FrameworkElement> FindInWindow(std::string const& name) {
  auto content = Window::Current().Content();
  return FindByName(std::dynamic_pointer_cast<impl::UIElement>(content.get_abi()), name);
}

}  // namespace corvanta_test
