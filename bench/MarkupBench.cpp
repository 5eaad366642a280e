// The markup loader over pages of growing size, in the shapes where a per-element cost that
// grows with the page would show: many siblings with names and events (the namescope and
// the connection points), deep nesting (each element's namespace prefixes are resolved
// through its ancestors), and one element with many attributes (each is checked against
// the ones before it). The benchmark's thread is made the UI thread, as the loader
// requires. The floor, measured in the same loop, is reading the same file and parsing it
// with pugixml alone (the loader's own first step): x_pugixml is the loader's time as a
// multiple of that. The complexity report fits time to N (elements, or attributes).
//
//   markup_bench --benchmark_counters_tabular=true

#include <benchmark/benchmark.h>

#include <pugixml.hpp>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "CatalogueText.h"
#include "ManualTiming.h"
#include "platform/threading/Dispatcher.h"
#include "platform/xaml/ComponentConnector.h"
#include "platform/xaml/MarkupLoader.h"
#include "platform/xaml/Page.h"
#include "support/TemporaryFolder.h"

namespace {

using corvanta_bench::Clock;
using corvanta_bench::Decimal;
using corvanta_bench::Seconds;
namespace fs = std::filesystem;

class CountingPage final : public winrt::Windows::UI::Xaml::Controls::PageT<CountingPage>,
                           public winrt::impl::IComponentConnector {
 public:
  void Connect(std::int32_t, winrt::Windows::Foundation::IInspectable const& target) override {
    ++connected;
    benchmark::DoNotOptimize(target.get_abi().get());
  }
  std::int64_t connected = 0;
};

constexpr char const* kHead =
    "<Page x:Class=\"Corvanta.MainPage\"\n"
    "    xmlns=\"http://schemas.microsoft.com/winfx/2006/xaml/presentation\"\n"
    "    xmlns:x=\"http://schemas.microsoft.com/winfx/2006/xaml\"\n"
    "    xmlns:d=\"http://schemas.microsoft.com/expression/blend/2008\"\n"
    "    xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\"\n"
    "    mc:Ignorable=\"d\">\n";

// N siblings: a named label each, and every fourth a button with a Click as well.
std::string Wide(std::int64_t count) {
  std::string text = kHead;
  text += "  <StackPanel Margin=\"24\" Spacing=\"12\">\n";
  for (std::int64_t i = 0; i < count; ++i) {
    if (i % 4 == 3) {
      text += "    <Button x:Name=\"Button" + Decimal(i) + "\" Content=\"Install " + Decimal(i) +
              "\" Click=\"InstallButton_Click\" />\n";
    } else {
      text +=
          "    <TextBlock x:Name=\"Label" + Decimal(i) + "\" Text=\"Entry " + Decimal(i) + "\" FontSize=\"14\" />\n";
    }
  }
  text += "  </StackPanel>\n</Page>\n";
  return text;
}

// N panels, each inside the one before it, around one label.
std::string Deep(std::int64_t depth) {
  std::string text = kHead;
  for (std::int64_t i = 0; i < depth; ++i) text += "<StackPanel Margin=\"1\">\n";
  text += "<TextBlock x:Name=\"Innermost\" Text=\"deep\" />\n";
  for (std::int64_t i = 0; i < depth; ++i) text += "</StackPanel>\n";
  text += "</Page>\n";
  return text;
}

// One label with N design-time attributes (ignorable, so the page is legal).
std::string ManyAttributes(std::int64_t count) {
  std::string text = kHead;
  text += "  <TextBlock x:Name=\"Label\" Text=\"many\"";
  for (std::int64_t i = 0; i < count; ++i) text += " d:Hint" + Decimal(i) + "=\"v\"";
  text += " />\n</Page>\n";
  return text;
}

// The markup in a file of its own, as the loader reads it.
class MarkupFile {
 public:
  explicit MarkupFile(std::string const& text) : m_path(m_folder.path() / "page.xaml") {
    std::ofstream(m_path, std::ios::binary | std::ios::trunc) << text;
  }
  fs::path const& Path() const { return m_path; }

 private:
  corvanta_test::TemporaryFolder m_folder{"corvanta-markup-bench"};
  fs::path m_path;
};
std::string ReadAll(fs::path const& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Load(benchmark::State& state, std::string (*make)(std::int64_t)) {
  MarkupFile const file(make(state.range(0)));
  auto const dispatcher = std::make_shared<winrt::impl::Dispatcher>();
  dispatcher->AttachCurrentThread();

  Clock::duration loading{};
  Clock::duration parsing{};
  std::int64_t connected = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    {
      std::string const text = ReadAll(file.Path());
      pugi::xml_document document;
      benchmark::DoNotOptimize(document.load_buffer(text.data(), text.size()).status);
    }
    parsing += Clock::now() - start;

    auto page = winrt::make_self<CountingPage>();
    winrt::Windows::Foundation::IInspectable const component(page);
    start = Clock::now();
    winrt::impl::MarkupLoader::LoadComponent(component, file.Path());
    auto const elapsed = Clock::now() - start;
    loading += elapsed;
    state.SetIterationTime(Seconds(elapsed));
    connected = page->connected;
  }

  state.SetComplexityN(state.range(0));
  state.counters["file_KB"] = static_cast<double>(fs::file_size(file.Path())) / 1e3;
  state.counters["connected"] = static_cast<double>(connected);
  state.counters["x_pugixml"] = Seconds(loading) / Seconds(parsing);
  state.counters["us_per_N"] =
      Seconds(loading) * 1e6 / static_cast<double>(state.iterations()) / static_cast<double>(state.range(0));
  dispatcher->DetachCurrentThread();
}

void WideSiblings(benchmark::State& state) { Load(state, &Wide); }
void DeepNesting(benchmark::State& state) { Load(state, &Deep); }
void ManyAttributesOnOne(benchmark::State& state) { Load(state, &ManyAttributes); }

BENCHMARK(WideSiblings)
    ->RangeMultiplier(4)
    ->Range(256, 65536)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
// Each level of nesting costs the loader several stack frames (it recurses over the tree),
// so the range stays where the main thread's stack holds.
BENCHMARK(DeepNesting)
    ->RangeMultiplier(2)
    ->Range(128, 4096)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(ManyAttributesOnOne)
    ->RangeMultiplier(2)
    ->Range(256, 8192)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace
