#pragma once
// What behaviour tests share: a temporary installed package, the running application
// under the test host, and queries of the window's element tree.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/Program.h"
#include "platform/host/TestHost.h"
#include "platform/xaml/Frame.h"
#include "platform/xaml/Page.h"
#include "platform/xaml/Window.h"

namespace corvanta_test {

// A package folder of its own: the built markup and a manifest with the given version.
class TempPackage {
 public:
  explicit TempPackage(std::string const& version = "1.0.0.0");
  ~TempPackage();
  TempPackage(TempPackage const&) = delete;
  TempPackage& operator=(TempPackage const&) = delete;

  std::filesystem::path const& Folder() const { return m_folder; }
  void WriteManifest(std::string const& text) const;
  void WriteFile(std::string const& name, std::string const& text) const;
  void RemoveFile(std::string const& name) const;
  static std::string ManifestWithVersion(std::string const& version);

 private:
  std::filesystem::path m_folder;
};

inline int (*const kEntry)(int, char**) = &winrt::ProcessEntry<Corvanta::Program>;

class AppTest : public ::testing::Test {
 protected:
  void TearDown() override;

  winrt::impl::TestHost::Options OptionsFor(TempPackage const& installed) const {
    winrt::impl::TestHost::Options options;
    options.packageFolder = installed.Folder();
    return options;
  }
  // Starts the application and expects it to be running.
  void StartApp(winrt::impl::TestHost::Options options);

  TempPackage package;
  winrt::impl::TestHost host;
};

// REQUIRES (these): the UI thread.
winrt::Windows::UI::Xaml::Controls::Frame RootFrame();
std::shared_ptr<winrt::impl::FrameworkElement> FindByName(std::shared_ptr<winrt::impl::UIElement> const& root,
                                                          std::string const& name);
std::shared_ptr<winrt::impl::FrameworkElement> FindInWindow(std::string const& name);

}  // namespace corvanta_test
