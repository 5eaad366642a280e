/*
 * Builds the benchmark's JSON text from one generator with a fixed seed. MakeCatalogue draws the
 * fields of each entry in a set order; the helpers add words, sentences or capabilities until a
 * minimum length in bytes is reached, and AppendString quotes and escapes the result. Adding,
 * dropping or reordering a draw changes the text that follows it.
 */
#include "CatalogueText.h"

#include <array>
#include <charconv>
#include <optional>
#include <string_view>

namespace corvanta_bench {

namespace {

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

// Words until the text is `least` bytes long; starts again when it passes `most`.
std::string Words(Random& random, std::size_t least, std::size_t most) {
  // Lengths are UTF-8 bytes. The longest word, "Übersicht", takes 10, so a request for at least 10
  // bytes ends at 9 + 1 + 10 = 20 at most, within the caller's limit of 30.
  for (;;) {
    std::string text;
    while (text.size() < least) {
      if (!text.empty()) text += ' ';
      text += kWords[random.Below(kWords.size())];
    }
    if (text.size() <= most) {
      // Only an ASCII letter is raised; the first byte of "Ü" or "日" lies outside a to z and stays
      // as it is. `least` must be above zero, or there would be no first character.
      text[0] = static_cast<char>(text[0] >= 'a' && text[0] <= 'z' ? text[0] - 'a' + 'A' : text[0]);
      return text;
    }
  }
}

std::string Description(Random& random) {
  // The target is 200 to 400 bytes inclusive; the sentence that reaches it is kept whole, so the
  // text may run past it.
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
  // Names are drawn independently and may repeat. The result is 55 to 72 bytes: at most 54, then a
  // separator of 2 and a name of 16.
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
  // An empty string becomes "" and stays distinct from null. UTF-8 bytes pass through unchanged.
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

}  // namespace

std::string Decimal(std::int64_t value) {
  std::array<char, 24> digits{};
  // to_chars writes no terminator, so its end pointer bounds the string. The longest 64-bit value
  // takes 20 characters with its sign.
  return std::string(digits.data(), std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr);
}

std::string MakeCatalogue(std::size_t count) {
  Random random;
  std::string json = "[\n";
  for (std::size_t i = 0; i < count; ++i) {
    std::string const slug = "app-" + Decimal(static_cast<std::int64_t>(i + 1));
    // Drawn once per entry, so author and icon are absent together.
    bool const sparse = random.OneIn(20);
    // The comma leads each entry after the first, so none trails the last; a count of zero still
    // gives a valid empty list.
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

}  // namespace corvanta_bench
