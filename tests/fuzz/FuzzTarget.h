#pragma once
// One fuzz target per reader of outside input. Each <Target>Fuzz.cpp defines its body with
// CORVANTA_FUZZ_TARGET(Name) { ... }, which gives the function corvanta_fuzz::NameOne.
// Built for libFuzzer, the file also defines LLVMFuzzerTestOneInput, which calls it; built
// into the replay test (CORVANTA_FUZZ_REPLAY), it defines only NameOne, so one binary can
// hold every target and feed each the files that were found for it.
//
// A target checks what its reader promises beyond not crashing; a broken promise ends the
// process with FuzzCheck's message, which libFuzzer records as a crash.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace corvanta_fuzz {

inline void FuzzCheck(bool holds, char const* what) {
  if (holds) return;
  std::fputs("fuzz check failed: ", stderr);
  std::fputs(what, stderr);
  std::fputc('\n', stderr);
  std::abort();
}

inline std::string_view AsText(std::uint8_t const* data, std::size_t size) noexcept {
  return {reinterpret_cast<char const*>(data), size};
}

}  // namespace corvanta_fuzz

#define CORVANTA_FUZZ_DECLARE(name)                          \
  namespace corvanta_fuzz {                                  \
  int name##One(std::uint8_t const* data, std::size_t size); \
  }

#ifdef CORVANTA_FUZZ_REPLAY
#define CORVANTA_FUZZ_TARGET(name) \
  CORVANTA_FUZZ_DECLARE(name)      \
  int corvanta_fuzz::name##One(std::uint8_t const* data, std::size_t size)
#else
#define CORVANTA_FUZZ_TARGET(name)                                                    \
  CORVANTA_FUZZ_DECLARE(name)                                                         \
  extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) { \
    return corvanta_fuzz::name##One(data, size);                                      \
  }                                                                                   \
  int corvanta_fuzz::name##One(std::uint8_t const* data, std::size_t size)
#endif
