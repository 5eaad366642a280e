#pragma once
// Timing a piece of work against a floor measured in the same loop, so that a busy machine
// slows both alike and their ratio stays meaningful.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string_view>
#include <vector>

namespace corvanta_bench {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

// Copies the same bytes into memory written once before timing, so the copy pays no page
// faults: the least any pass over the input costs.
class MemcpyFloor {
 public:
  explicit MemcpyFloor(std::string_view input) : m_input(input), m_target(input.size() + 1, 1) {}
  void Run() {
    auto const start = Clock::now();
    std::memcpy(m_target.data(), m_input.data(), m_input.size());
    benchmark::ClobberMemory();
    m_spent += Clock::now() - start;
  }
  Clock::duration Spent() const { return m_spent; }

 private:
  std::string_view m_input;
  std::vector<char> m_target;
  Clock::duration m_spent{};
};

// Runs `work` as the benchmark's (manual) time and the floor beside it in every iteration;
// reports bytes per second, the input's size as the complexity's N and x_memcpy, the
// work's time as a multiple of the floor's.
template <class Work>
void RunAgainstMemcpy(benchmark::State& state, std::string_view input, Work&& work) {
  MemcpyFloor floor(input);
  Clock::duration spent{};
  for (auto _ : state) {
    floor.Run();
    auto const start = Clock::now();
    work();
    auto const elapsed = Clock::now() - start;
    spent += elapsed;
    state.SetIterationTime(Seconds(elapsed));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(input.size()));
  state.SetComplexityN(static_cast<std::int64_t>(input.size()));
  state.counters["x_memcpy"] = Seconds(spent) / Seconds(floor.Spent());
}

}  // namespace corvanta_bench
