// Text that arrives from the catalogue on its way to the screen: the body decoder (UTF-8
// repair, and a character set converted by iconv), the terminal sanitiser and the toast
// builder. Each shape runs over sizes from 64 KiB to 16 MiB; the complexity report fits
// time to N (input bytes) and its RMS says how far the sizes stray from a straight line.
// Besides ordinary catalogue text, each gets the input that makes it do the most work per
// byte (every byte invalid, every character a control), where a step that rescans or
// re-grows its output would turn quadratic. x_memcpy is the time as a multiple of copying
// the same bytes in the same run.
//
//   text_bench --benchmark_counters_tabular=true

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "CatalogueText.h"
#include "ManualTiming.h"
#include "platform/host/Sanitize.h"
#include "platform/notifications/ToastContentBuilder.h"
#include "platform/notifications/XmlDocument.h"
#include "platform/web/HttpBodyText.h"

namespace {

using corvanta_bench::RunAgainstMemcpy;

enum Shape : std::int64_t {
  kCatalogue,        // the catalogue's JSON text: mostly ASCII, some accents and CJK
  kAllInvalid,       // 0xFF bytes: each one a U+FFFD of three bytes
  kTruncated,        // E2 82 pairs: every sequence cut short, one U+FFFD each
  kControls,         // C0 controls and DEL, each a placeholder
  kC1Controls,       // U+0080..U+009F (two bytes each), U+009B among them
  kLatin1,           // ISO-8859-1 catalogue text with accents, for iconv
  kUtf16Text,        // UTF-16LE catalogue text, for iconv
  kUtf16Surrogates,  // UTF-16LE lone high surrogates: iconv stops at every unit
  kManyLines,        // short lines separated by "\n" (dialog text)
};

char const* ShapeName(std::int64_t shape) {
  switch (shape) {
    case kCatalogue:
      return "catalogue";
    case kAllInvalid:
      return "all_invalid";
    case kTruncated:
      return "truncated";
    case kControls:
      return "controls";
    case kC1Controls:
      return "c1_controls";
    case kLatin1:
      return "latin1";
    case kUtf16Text:
      return "utf16le";
    case kUtf16Surrogates:
      return "utf16le_surrogates";
    case kManyLines:
      return "many_lines";
    default:
      return "?";
  }
}

std::string Repeat(std::string_view unit, std::size_t bytes) {
  std::string text;
  text.reserve(bytes + unit.size());
  while (text.size() < bytes) text += unit;
  text.resize(bytes - bytes % unit.size());
  return text;
}

// The catalogue's text cut to whole characters at about `bytes`.
std::string CatalogueText(std::size_t bytes) {
  std::string text = corvanta_bench::MakeCatalogue(bytes / 500 + 1);
  std::size_t end = bytes < text.size() ? bytes : text.size();
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text;
}

// UTF-8 (of code points below U+0100) as ISO-8859-1; UTF-8 as UTF-16LE (BMP only here).
std::string Latin1Of(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    auto const c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size()) {
      out += static_cast<char>(((c & 0x1F) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F));
    } else {
      out += '?';
      while (i + 1 < utf8.size() && (static_cast<unsigned char>(utf8[i + 1]) & 0xC0) == 0x80) ++i;
    }
  }
  return out;
}

std::string Utf16LeOf(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    auto const c = static_cast<unsigned char>(utf8[i]);
    char32_t cp = c;
    std::size_t length = 1;
    if (c >= 0xF0) {
      cp = '?';
      length = 4;
    } else if (c >= 0xE0) {
      cp = ((c & 0x0F) << 12) | ((static_cast<unsigned char>(utf8[i + 1]) & 0x3F) << 6) |
           (static_cast<unsigned char>(utf8[i + 2]) & 0x3F);
      length = 3;
    } else if (c >= 0xC0) {
      cp = ((c & 0x1F) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F);
      length = 2;
    }
    out += static_cast<char>(cp & 0xFF);
    out += static_cast<char>((cp >> 8) & 0xFF);
    i += length;
  }
  return out;
}

std::string Input(std::int64_t shape, std::size_t bytes) {
  switch (shape) {
    case kAllInvalid:
      return std::string(bytes, '\xFF');
    case kTruncated:
      return Repeat("\xE2\x82", bytes);
    case kControls: {
      std::string text(bytes, '\0');
      for (std::size_t i = 0; i < bytes; ++i) text[i] = static_cast<char>(i % 33 == 32 ? 0x7F : i % 32);
      return text;
    }
    case kC1Controls: {
      std::string text;
      text.reserve(bytes);
      for (std::size_t i = 0; text.size() + 2 <= bytes; ++i) {
        text += '\xC2';
        text += static_cast<char>(0x80 + i % 32);
      }
      return text;
    }
    case kLatin1:
      return Latin1Of(CatalogueText(bytes));
    case kUtf16Text:
      return Utf16LeOf(CatalogueText(bytes / 2));
    case kUtf16Surrogates:
      return Repeat(std::string_view("\x00\xD8", 2), bytes);
    case kManyLines:
      return Repeat("A short line\n", bytes);
    case kCatalogue:
    default:
      return CatalogueText(bytes);
  }
}

char const* CharsetOf(std::int64_t shape) {
  switch (shape) {
    case kLatin1:
      return "application/json; charset=iso-8859-1";
    case kUtf16Text:
    case kUtf16Surrogates:
      return "application/json; charset=\"UTF-16LE\"";
    default:
      return "application/json; charset=utf-8";
  }
}

void BodyText(benchmark::State& state) {
  std::string const body = Input(state.range(0), static_cast<std::size_t>(state.range(1)));
  char const* const contentType = CharsetOf(state.range(0));
  state.SetLabel(ShapeName(state.range(0)));
  std::size_t textBytes = 0;
  RunAgainstMemcpy(state, body, [&] {
    auto const text = winrt::impl::DecodeBodyText(body, contentType, "localhost:8443");
    textBytes = text.size();
    benchmark::DoNotOptimize(text.data());
  });
  state.counters["out_per_in"] = static_cast<double>(textBytes) / static_cast<double>(body.size());
}

void Sanitise(benchmark::State& state) {
  std::string const text = Input(state.range(0), static_cast<std::size_t>(state.range(1)));
  state.SetLabel(ShapeName(state.range(0)));
  RunAgainstMemcpy(state, text, [&] {
    auto const safe = winrt::impl::SanitizeForTerminal(text);
    benchmark::DoNotOptimize(safe.data());
  });
}

void DialogLines(benchmark::State& state) {
  std::string const text = Input(state.range(0), static_cast<std::size_t>(state.range(1)));
  state.SetLabel(ShapeName(state.range(0)));
  RunAgainstMemcpy(state, text, [&] {
    auto const lines = winrt::impl::SplitDialogLines(text);
    benchmark::DoNotOptimize(lines.data());
  });
}

void DisplayWidth(benchmark::State& state) {
  std::string const text =
      winrt::impl::SanitizeForTerminal(Input(state.range(0), static_cast<std::size_t>(state.range(1))));
  state.SetLabel(ShapeName(state.range(0)));
  RunAgainstMemcpy(state, text, [&] {
    benchmark::DoNotOptimize(winrt::impl::DisplayWidth(text));
    benchmark::DoNotOptimize(winrt::impl::TruncateToWidth(text, text.size() / 2).data());
  });
}

// One line holding the whole input, made into the toast's document and written out.
void ToastOneLine(benchmark::State& state) {
  std::string const text = Input(state.range(0), static_cast<std::size_t>(state.range(1)));
  state.SetLabel(ShapeName(state.range(0)));
  RunAgainstMemcpy(state, text, [&] {
    winrt::Windows::UI::Notifications::ToastContentBuilder builder;
    builder.AddText(text);
    auto const xml = builder.GetXml().GetXml();
    benchmark::DoNotOptimize(xml.data());
  });
}

// The input as lines of 40 bytes each, one AddText per line.
void ToastManyLines(benchmark::State& state) {
  std::string const text = Input(state.range(0), static_cast<std::size_t>(state.range(1)));
  std::size_t const kLine = 40;
  state.SetLabel(ShapeName(state.range(0)));
  RunAgainstMemcpy(state, text, [&] {
    winrt::Windows::UI::Notifications::ToastContentBuilder builder;
    for (std::size_t at = 0; at < text.size(); at += kLine) builder.AddText(text.substr(at, kLine));
    auto const xml = builder.GetXml().GetXml();
    benchmark::DoNotOptimize(xml.data());
  });
}

constexpr std::int64_t kSmallest = 64 << 10;
constexpr std::int64_t kLargest = 16 << 20;

void Sizes(benchmark::internal::Benchmark* b, std::initializer_list<std::int64_t> shapes, std::int64_t largest) {
  b->ArgNames({"shape", "bytes"});
  for (auto const shape : shapes) {
    for (std::int64_t bytes = kSmallest; bytes <= largest; bytes *= 4) b->Args({shape, bytes});
  }
}

// One family per shape, so that each gets a complexity fit of its own.
#define CORVANTA_TEXT_BENCH(function, shape, largest)                                \
  BENCHMARK(function)                                                                \
      ->Name(#function "/" #shape)                                                   \
      ->Apply([](benchmark::internal::Benchmark* b) { Sizes(b, {shape}, largest); }) \
      ->UseManualTime()                                                              \
      ->Unit(benchmark::kMicrosecond)                                                \
      ->Complexity(benchmark::oN)

CORVANTA_TEXT_BENCH(BodyText, kCatalogue, kLargest);
CORVANTA_TEXT_BENCH(BodyText, kAllInvalid, kLargest);
CORVANTA_TEXT_BENCH(BodyText, kTruncated, kLargest);
CORVANTA_TEXT_BENCH(BodyText, kLatin1, kLargest);
CORVANTA_TEXT_BENCH(BodyText, kUtf16Text, kLargest);
CORVANTA_TEXT_BENCH(BodyText, kUtf16Surrogates, kLargest);
CORVANTA_TEXT_BENCH(Sanitise, kCatalogue, kLargest);
CORVANTA_TEXT_BENCH(Sanitise, kAllInvalid, kLargest);
CORVANTA_TEXT_BENCH(Sanitise, kControls, kLargest);
CORVANTA_TEXT_BENCH(Sanitise, kC1Controls, kLargest);
CORVANTA_TEXT_BENCH(DialogLines, kManyLines, kLargest);
CORVANTA_TEXT_BENCH(DialogLines, kControls, kLargest);
CORVANTA_TEXT_BENCH(DisplayWidth, kCatalogue, kLargest);
CORVANTA_TEXT_BENCH(ToastOneLine, kCatalogue, kLargest);
CORVANTA_TEXT_BENCH(ToastOneLine, kAllInvalid, kLargest);
CORVANTA_TEXT_BENCH(ToastOneLine, kControls, kLargest);
CORVANTA_TEXT_BENCH(ToastManyLines, kCatalogue, kLargest / 4);

}  // namespace
