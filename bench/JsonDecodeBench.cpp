// Loading the catalogue: JSON text decoded into records and each record appended to a list
// on the UI thread, as the featured list does. Measured in the same run against two floors
// over the same bytes: copying the text (memcpy), and copying records already decoded (one
// allocation per record and per long text, the least any decoder must do). The counters
// x_memcpy and copy_x_memcpy give decoding and the record copy as multiples of the memcpy;
// the complexity report over the three sizes shows whether decoding stays linear.
//
// JsonShapes decodes texts built to make the reader work hardest per byte, each against a
// memcpy of the same text (x_memcpy), with a complexity fit over the text's size: many
// empty records, records that nest an unknown value as deep as the reader allows, strings
// made of escapes, many unknown keys, and one record that repeats a key thousands of times
// (the last one wins, so a scan over the earlier ones would be quadratic).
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

#include "CatalogueText.h"
#include "ManualTiming.h"
#include "catalogue/CorvaApp.h"
#include "platform/data/JsonReader.h"
#include "platform/threading/Dispatcher.h"
#include "platform/xaml/ListView.h"

namespace {

using Corvanta::CorvaApp;
using Clock = std::chrono::steady_clock;
using corvanta_bench::MakeCatalogue;
using winrt::Windows::Data::Json::JsonReader;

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

enum JsonShape : std::int64_t {
  kEmptyRecords,  // [{},{},...]
  kDeepValues,    // each record's unknown key holds arrays nested to the deepest legal level
  kEscapes,       // each record's description is escapes only
  kUnknownKeys,   // fifty unknown keys per record
  kRepeatedKey,   // one record, its name given again and again
};

// A text of about `bytes` bytes in the shape.
std::string ShapedJson(std::int64_t shape, std::size_t bytes) {
  using corvanta_bench::Decimal;
  std::string json;
  json.reserve(bytes + 1024);
  if (shape == kRepeatedKey) {
    json = "[{";
    while (json.size() < bytes) json += "\"name\":\"again\",";
    json += "\"id\":1}]";
    return json;
  }
  json = "[";
  for (std::int64_t i = 0; json.size() < bytes; ++i) {
    if (i > 0) json += ',';
    switch (shape) {
      case kEmptyRecords:
        json += "{}";
        break;
      case kDeepValues:
        // The list and the record are two levels; the value takes the other 62.
        json += "{\"id\":" + Decimal(i) + ",\"extra\":";
        json.append(winrt::impl::kJsonMaxDepth - 2, '[');
        json.append(winrt::impl::kJsonMaxDepth - 2, ']');
        json += '}';
        break;
      case kEscapes:
        json += "{\"id\":" + Decimal(i) + ",\"description\":\"";
        for (int j = 0; j < 20; ++j) json += "\\u00e9\\n\\\"\\\\\\ud83d\\ude00";
        json += "\"}";
        break;
      case kUnknownKeys:
      default:
        json += "{\"id\":" + Decimal(i);
        for (int j = 0; j < 50; ++j) json += ",\"unknown" + Decimal(j) + "\":" + Decimal(j);
        json += '}';
        break;
    }
  }
  json += ']';
  return json;
}

void JsonShapes(benchmark::State& state) {
  std::string const json = ShapedJson(state.range(0), static_cast<std::size_t>(state.range(1)));
  std::size_t records = 0;
  corvanta_bench::RunAgainstMemcpy(state, json, [&] {
    auto const list = JsonReader::DecodeList<CorvaApp>(json);
    records = list->size();
    benchmark::DoNotOptimize(list->data());
  });
  state.counters["records"] = static_cast<double>(records);
}

// Past 4 MiB the reader lets its parser's buffers go after every text, and structural-dense
// texts outgrow the caches as well; the two shapes densest in structure run on to 64 MiB,
// so that their fit also covers sizes where neither changes any more.
#define CORVANTA_JSON_SHAPE(shape, largest)                                            \
  BENCHMARK(JsonShapes)                                                                \
      ->Name("JsonShapes/" #shape)                                                     \
      ->ArgNames({"shape", "bytes"})                                                   \
      ->ArgsProduct({{shape}, benchmark::CreateRange(64 << 10, largest, /*multi=*/4)}) \
      ->UseManualTime()                                                                \
      ->Unit(benchmark::kMicrosecond)                                                  \
      ->Complexity(benchmark::oN)

CORVANTA_JSON_SHAPE(kEmptyRecords, 16 << 20);
CORVANTA_JSON_SHAPE(kDeepValues, 64 << 20);
CORVANTA_JSON_SHAPE(kEscapes, 16 << 20);
CORVANTA_JSON_SHAPE(kUnknownKeys, 16 << 20);
CORVANTA_JSON_SHAPE(kRepeatedKey, 64 << 20);

}  // namespace
