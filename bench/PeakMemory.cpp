/*
 * Reads one memory figure of the running process from /proc, and restarts its peak mark so that a
 * later reading covers only what follows.
 */
#include "PeakMemory.h"

#include <charconv>
#include <fstream>
#include <string>

namespace corvanta_bench {

std::optional<std::int64_t> StatusBytes(std::string_view field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    std::string_view text(line);
    // The colon ends the name, so "VmR" does not match "VmRSS:".
    if (!text.starts_with(field) || text.size() <= field.size() || text[field.size()] != ':') continue;
    text.remove_prefix(field.size() + 1);
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    std::int64_t kib = 0;
    auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), kib);
    if (error != std::errc()) return std::nullopt;
    return kib * 1024;
  }
  return std::nullopt;
}

bool ResetPeakResident() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << '5';
  // Writes now, so that a refusal by the kernel shows in the result.
  clear.flush();
  return static_cast<bool>(clear);
}

}  // namespace corvanta_bench
