#pragma once
// The process's resident set as the kernel reports it (/proc/self/status), and the reset of
// its high-water mark, so that a peak can be taken over one piece of work.

#include <cstdint>
#include <optional>
#include <string_view>

namespace corvanta_bench {

// VmRSS or VmHWM (or any "Name:  N kB" line) in bytes; nullopt when the line is missing.
std::optional<std::int64_t> StatusBytes(std::string_view field);
inline std::optional<std::int64_t> ResidentBytes() { return StatusBytes("VmRSS"); }
inline std::optional<std::int64_t> PeakResidentBytes() { return StatusBytes("VmHWM"); }

// Sets the high-water mark to the current resident set (writing 5 to
// /proc/self/clear_refs). False when the kernel does not allow it.
bool ResetPeakResident();

}  // namespace corvanta_bench
