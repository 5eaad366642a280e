// Loading the catalogue: JSON text decoded into records and each record appended to a list
// on the UI thread, as the featured list does. Measured in the same run against two floors
// over the same bytes: copying the text (memcpy), and copying records already decoded (one
// allocation per record and per long text, the least any decoder must do). The counters
// x_memcpy and copy_x_memcpy give decoding and the record copy as multiples of the memcpy;
// the complexity report over the three sizes shows whether decoding stays linear.
//
//   json_decode_bench --benchmark_counters_tabular=true

#include <benchmark/benchmark.h>

#include <array>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/CorvaApp.h"
#include "platform/data/JsonReader.h"
#include "platform/threading/Dispatcher.h"
#include "platform/xaml/ListView.h"

namespace {

using Corvanta::CorvaApp;
using Clock = std::chrono::steady_clock;
using winrt::Windows::Data::Json::JsonReader;

// The same catalogue in every run (xorshift64*).
class Random {
 public:
  std::uint64_t Next() noexcept {
    m_state ^= m_state >> 12;
    m_state ^= m_state << 25;
    m_state ^= m_state >> 27;
    return m_state * 0x2545F4914F6CDD1DULL;
  }
  std::size_t Below(std::size_t bound) noexcept { return static_cast<std::size_t>(Next() % bound); }
  bool OneIn(std::size_t n) noexcept { return Below(n) == 0; }

 private:
  std::uint64_t m_state = 0x9E3779B97F4A7C15ULL;
};

constexpr std::array<std::string_view, 24> kWords{"notes",   "weather", "ledger",   "café",   "Übersicht", "日記",
                                                  "harbour", "sketch",  "Ålesund",  "timer",  "paint",     "journal",
                                                  "budget",  "map",     "radio",    "quiz",   "garden",    "recipe",
                                                  "chess",   "tide",    "forecast", "straße", "studio",    "pocket"};
constexpr std::array<std::string_view, 8> kCapabilities{"internetClient", "documentsLibrary", "picturesLibrary",
                                                        "location",       "webcam",           "microphone",
                                                        "musicLibrary",   "removableStorage"};
constexpr std::array<std::string_view, 6> kSentences{
    "Keeps everything in one place and out of your way.",
    "Works offline; changes are sent when the network is back.",
    "Pick an entry from the list, or let the application find the nearest one.",
    "Every \"favourite\" is pinned to the top of the list.",
    "Zwölf Sprachen, große Schrift und ein dunkles Farbschema.",
    "毎日の出来事を短く記録します。"};

std::string Decimal(std::int64_t value) {
  std::array<char, 24> digits{};
  return std::string(digits.data(), std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr);
}

// Words until the text is `least` bytes long; starts again when it passes `most`.
std::string Words(Random& random, std::size_t least, std::size_t most) {
  for (;;) {
    std::string text;
    while (text.size() < least) {
      if (!text.empty()) text += ' ';
      text += kWords[random.Below(kWords.size())];
    }
    if (text.size() <= most) {
      text[0] = static_cast<char>(text[0] >= 'a' && text[0] <= 'z' ? text[0] - 'a' + 'A' : text[0]);
      return text;
    }
  }
}

std::string Description(Random& random) {
  std::size_t const target = 200 + random.Below(201);
  std::string text;
  while (text.size() < target) {
    if (!text.empty()) text += random.OneIn(8) ? "\n" : " ";
    text += kSentences[random.Below(kSentences.size())];
  }
  return text;
}

std::string Capabilities(Random& random) {
  std::string text;
  while (text.size() < 55) {
    if (!text.empty()) text += ", ";
    text += kCapabilities[random.Below(kCapabilities.size())];
  }
  return text;
}

void AppendString(std::string& json, std::optional<std::string> const& text) {
  if (!text) {
    json += "null";
    return;
  }
  json += '"';
  for (char c : *text) {
    if (c == '"' || c == '\\') {
      json += '\\';
      json += c;
    } else if (c == '\n') {
      json += "\\n";
    } else {
      json += c;
    }
  }
  json += '"';
}

// Laid out as the catalogue server sends it: one key per line.
std::string MakeCatalogue(std::size_t count) {
  Random random;
  std::string json = "[\n";
  for (std::size_t i = 0; i < count; ++i) {
    std::string const slug = "app-" + Decimal(static_cast<std::int64_t>(i + 1));
    bool const sparse = random.OneIn(20);
    json += i == 0 ? "  {\n" : ",\n  {\n";
    json += "    \"id\": " + Decimal(static_cast<std::int64_t>(i + 1)) + ",\n    \"name\": ";
    AppendString(json, Words(random, 10, 30));
    json += ",\n    \"author\": ";
    AppendString(json, sparse ? std::nullopt : std::optional(Words(random, 8, 24)));
    json += ",\n    \"description\": ";
    AppendString(json, Description(random));
    json += ",\n    \"icon\": ";
    AppendString(json, sparse ? std::nullopt : std::optional(slug + ".svg"));
    json += ",\n    \"downloadurl\": ";
    AppendString(json, slug + "-1." + Decimal(static_cast<std::int64_t>(random.Below(10))) + ".0.appx");
    json += ",\n    \"downloads\": " + Decimal(static_cast<std::int64_t>(random.Below(2'000'000)));
    json += ",\n    \"capabilities\": ";
    AppendString(json, Capabilities(random));
    json += "\n  }";
  }
  json += "\n]\n";
  return json;
}

std::shared_ptr<CorvaApp> CopyOf(CorvaApp const& app) {
  auto copy = winrt::make_self<CorvaApp>();
  copy->id = app.id;
  copy->name = app.name;
  copy->author = app.author;
  copy->description = app.description;
  copy->icon = app.icon;
  copy->downloadurl = app.downloadurl;
  copy->downloads = app.downloads;
  copy->capabilities = app.capabilities;
  return copy;
}

double Seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

void DecodeAndFill(benchmark::State& state) {
  auto const count = static_cast<std::size_t>(state.range(0));
  std::string const json = MakeCatalogue(count);
  // The benchmark's thread is the UI thread, so that list elements can be made here.
  auto const dispatcher = std::make_shared<winrt::impl::Dispatcher>();
  dispatcher->AttachCurrentThread();

  auto const reference = JsonReader::DecodeList<CorvaApp>(json).value();
  // Written once before timing, so the memcpy floor pays no page faults.
  std::vector<char> target(json.size(), 1);

  Clock::duration decoding{};
  Clock::duration copyingText{};
  Clock::duration copyingRecords{};
  for (auto _ : state) {
    auto start = Clock::now();
    std::memcpy(target.data(), json.data(), json.size());
    benchmark::ClobberMemory();
    copyingText += Clock::now() - start;

    {
      start = Clock::now();
      std::vector<std::shared_ptr<CorvaApp>> copies;
      copies.reserve(reference.size());
      for (auto const& app : reference) copies.push_back(CopyOf(*app));
      benchmark::DoNotOptimize(copies.data());
      copyingRecords += Clock::now() - start;
    }

    start = Clock::now();
    auto const list = winrt::make_self<winrt::impl::ListView>();
    auto records = JsonReader::DecodeList<CorvaApp>(json);
    for (auto& app : *records) list->AppendItem(winrt::Windows::Foundation::IInspectable(std::move(app)));
    benchmark::DoNotOptimize(list.get());
    auto const elapsed = Clock::now() - start;
    decoding += elapsed;
    // Only the decoding is the benchmark's time; the list goes untimed.
    state.SetIterationTime(Seconds(elapsed));
  }

  auto const bytes = static_cast<double>(state.iterations()) * static_cast<double>(json.size());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(json.size()));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(count));
  state.SetComplexityN(static_cast<std::int64_t>(count));
  state.counters["text_MB"] = static_cast<double>(json.size()) / 1e6;
  state.counters["memcpy_GB/s"] = bytes / Seconds(copyingText) / 1e9;
  state.counters["copy_GB/s"] = bytes / Seconds(copyingRecords) / 1e9;
  state.counters["x_memcpy"] = Seconds(decoding) / Seconds(copyingText);
  state.counters["copy_x_memcpy"] = Seconds(copyingRecords) / Seconds(copyingText);
  state.counters["x_copy"] = Seconds(decoding) / Seconds(copyingRecords);

  dispatcher->DetachCurrentThread();
}

BENCHMARK(DecodeAndFill)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(100'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace
