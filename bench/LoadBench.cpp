// Loading the catalogue as a person does: the application runs under the test host, its
// catalogue requests routed to the in-process HTTPS server on loopback, and the time runs
// from the press of the load button until the list holds every entry (polled on the UI
// thread). The floor, measured in every iteration of the same run against the same server
// and URL, is what any client must do: libcurl's easy interface fetching the reply over a
// new TLS connection, plus JsonReader decoding the text into the record list. x_floor is
// the press-to-filled time as a multiple of that floor.
//
// PeakMemory runs the same load in a child process (the server stays here, so only the
// client's memory counts) and reports how far the load raised the child's peak resident
// set, per byte of the reply's body.
//
//   load_bench --benchmark_counters_tabular=true

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <unistd.h>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "CatalogueText.h"
#include "ManualTiming.h"
#include "PeakMemory.h"
#include "catalogue/CorvaApp.h"
#include "platform/data/JsonReader.h"
#include "platform/foundation/UnhandledError.h"
#include "platform/web/HttpBodyText.h"
#include "platform/web/HttpRuntime.h"
#include "platform/xaml/Button.h"
#include "platform/xaml/ListView.h"
#include "support/AppFixture.h"
#include "support/CatalogueFixture.h"
#include "support/HttpsFixture.h"

namespace {

using corvanta_bench::Clock;
using corvanta_bench::Seconds;
using namespace std::chrono_literals;

constexpr auto kDeadline = 60s;

// The application started under the test host with its catalogue requests routed to a
// server on loopback, which trusts that server's authority for the run.
class RunningApp {
 public:
  RunningApp(std::string const& serverHostAndPort, std::string const& caFile)
      : m_trust("SSL_CERT_FILE", caFile), m_noDirectory("SSL_CERT_DIR", "") {
    winrt::impl::TestHost::Options options;
    options.packageFolder = m_package.Folder();
    options.httpRoutes = {{corvanta_test::CatalogueHostAndPort(), serverHostAndPort}};
    if (!m_host.Start(corvanta_test::kEntry, options) || !m_host.IsRunning()) {
      throw std::runtime_error("the application did not start: " + (m_host.StartupErrors().empty()
                                                                        ? std::string("(no message)")
                                                                        : m_host.StartupErrors().front()));
    }
    m_list = m_host.RunOnUi([] {
      return std::dynamic_pointer_cast<winrt::impl::ListView>(corvanta_test::FindInWindow("ListViewFeatured"));
    });
    if (!m_list) throw std::runtime_error("the page has no ListViewFeatured");
  }
  ~RunningApp() {
    auto list = std::move(m_list);
    m_host.RunOnUi([&list] { list.reset(); });
    m_host.Quit();
  }
  RunningApp(RunningApp const&) = delete;
  RunningApp& operator=(RunningApp const&) = delete;

  void ClearList() {
    m_host.RunOnUi([list = m_list] { list->ClearItems(); });
    m_host.WaitUntilIdle(kDeadline);
  }

  // Presses the load button and waits until the list holds `count` entries; the time it
  // took, or an error when the deadline passed or the load raised an error.
  Clock::duration PressUntilFilled(std::uint32_t count) {
    auto const start = Clock::now();
    m_host.RunOnUi([] {
      auto button = std::dynamic_pointer_cast<winrt::impl::Button>(corvanta_test::FindInWindow("LoadFeaturedButton"));
      winrt::impl::InvokeGuarded([&] { button->RaiseClick(); });
    });
    while (ItemCount() < count) {
      if (!m_host.UnhandledErrors().empty()) throw std::runtime_error(m_host.UnhandledErrors().front().message);
      if (Clock::now() - start > kDeadline) throw std::runtime_error("the list was not filled before the deadline");
      std::this_thread::sleep_for(200us);
    }
    return Clock::now() - start;
  }

  // The list's entries now; 0 while the UI thread is too busy to answer (the filling runs
  // there in one piece, longer than RunOnUi waits in a sanitizer build). The question holds
  // the list itself, so that it stays safe to answer after the wait has given up.
  std::uint32_t ItemCount() {
    try {
      return m_host.RunOnUi([list = m_list] { return list->ItemCount(); });
    } catch (std::runtime_error const&) {
      return 0;
    }
  }

  winrt::impl::TestHost& Host() { return m_host; }

 private:
  corvanta_test::ScopedEnvironment m_trust;
  corvanta_test::ScopedEnvironment m_noDirectory;
  corvanta_test::TempPackage m_package;
  winrt::impl::TestHost m_host;
  std::shared_ptr<winrt::impl::ListView> m_list;
};

std::size_t AppendBody(char* data, std::size_t size, std::size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

// The list's URL fetched with libcurl alone, over a connection of its own, from the same
// server (reached as the application reaches it, by name through a route).
std::string FetchWithCurl(std::string const& serverHostAndPort, std::string const& caFile) {
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) throw std::runtime_error("curl_easy_init failed");
  std::string const url = corvanta_test::ServerUri() + "/api/apps";
  std::string const host = corvanta_test::CatalogueHostAndPort();
  std::string const connectTo = host + ":" + serverHostAndPort;
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> routes(curl_slist_append(nullptr, connectTo.c_str()),
                                                                     &curl_slist_free_all);
  std::string body;
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_CONNECT_TO, routes.get());
  curl_easy_setopt(curl.get(), CURLOPT_CAINFO, caFile.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &AppendBody);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &body);
  if (CURLcode const code = curl_easy_perform(curl.get()); code != CURLE_OK) {
    throw std::runtime_error(std::string("libcurl could not fetch the list: ") + curl_easy_strerror(code));
  }
  return body;
}

struct Catalogue {
  explicit Catalogue(std::uint32_t entries) : count(entries), body(corvanta_bench::MakeCatalogue(entries)) {
    server.Respond("/api/apps", corvanta_test::JsonReply(body));
  }
  std::uint32_t count;
  std::string body;
  corvanta_test::HttpsFixture server;
};

void PressToFilled(benchmark::State& state) {
  try {
    Catalogue catalogue(static_cast<std::uint32_t>(state.range(0)));
    RunningApp app(catalogue.server.HostAndPort(), catalogue.server.CaFile());
    Clock::duration pressing{};
    Clock::duration fetching{};
    Clock::duration decoding{};
    for (auto _ : state) {
      state.PauseTiming();
      app.ClearList();
      state.ResumeTiming();
      auto const elapsed = app.PressUntilFilled(catalogue.count);
      pressing += elapsed;
      state.SetIterationTime(Seconds(elapsed));

      auto start = Clock::now();
      std::string const body = FetchWithCurl(catalogue.server.HostAndPort(), catalogue.server.CaFile());
      fetching += Clock::now() - start;
      if (body.size() != catalogue.body.size()) throw std::runtime_error("libcurl got a body of another size");

      start = Clock::now();
      auto const records = winrt::Windows::Data::Json::JsonReader::DecodeList<Corvanta::CorvaApp>(body);
      benchmark::DoNotOptimize(records->data());
      decoding += Clock::now() - start;
    }
    double const n = static_cast<double>(state.iterations());
    state.counters["body_MB"] = static_cast<double>(catalogue.body.size()) / 1e6;
    state.counters["app_ms"] = Seconds(pressing) * 1e3 / n;
    state.counters["curl_ms"] = Seconds(fetching) * 1e3 / n;
    state.counters["decode_ms"] = Seconds(decoding) * 1e3 / n;
    state.counters["floor_ms"] = Seconds(fetching + decoding) * 1e3 / n;
    state.counters["x_floor"] = Seconds(pressing) / Seconds(fetching + decoding);
    state.SetComplexityN(state.range(0));
  } catch (std::exception const& error) {
    state.SkipWithError(error.what());
  }
}

BENCHMARK(PressToFilled)->Arg(10'000)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(PressToFilled)->Arg(100'000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// What the child prints: one line of numbers, in this order.
struct PeakReport {
  std::int64_t residentBefore = 0;  // once started, before the press
  std::int64_t peakDuring = 0;      // the high-water mark from the press until filled
  std::int64_t residentAfter = 0;   // once filled
  std::int64_t peakWasReset = 0;    // 1 when the mark could be reset before the press
  std::int64_t milliseconds = 0;    // press to filled
};

std::string ThisExecutable() {
  std::vector<char> path(4096);
  auto const length = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (length <= 0) throw std::runtime_error("cannot find this program's own file");
  return std::string(path.data(), static_cast<std::size_t>(length));
}

// Runs this program as `mode` ("--peak-load" or "--peak-decode") and reads its report.
PeakReport RunChild(char const* mode, std::uint32_t count, std::string const& serverHostAndPort,
                    std::string const& caFile) {
  std::string command = "'";
  command += ThisExecutable();
  command += "' ";
  command += mode;
  command += ' ';
  command += corvanta_bench::Decimal(count);
  command += ' ';
  command += serverHostAndPort;
  command += " '";
  command += caFile;
  command += "'";
  std::unique_ptr<FILE, decltype(&::pclose)> child(::popen(command.c_str(), "r"), &::pclose);
  if (!child) throw std::runtime_error("could not start the child process");
  std::string output;
  std::array<char, 512> buffer{};
  while (std::size_t const read = std::fread(buffer.data(), 1, buffer.size(), child.get()))
    output.append(buffer.data(), read);
  std::vector<std::int64_t> numbers;
  char const* at = output.data();
  char const* const end = output.data() + output.size();
  while (at < end) {
    std::int64_t value = 0;
    auto const [next, error] = std::from_chars(at, end, value);
    if (error != std::errc()) {
      ++at;
      continue;
    }
    numbers.push_back(value);
    at = next;
  }
  if (numbers.size() != 5) throw std::runtime_error("the child process reported \"" + output + "\"");
  return {numbers[0], numbers[1], numbers[2], numbers[3], numbers[4]};
}

void PeakMemory(benchmark::State& state) {
  try {
    Catalogue catalogue(static_cast<std::uint32_t>(state.range(0)));
    PeakReport load;
    PeakReport decode;
    for (auto _ : state) {
      load = RunChild("--peak-load", catalogue.count, catalogue.server.HostAndPort(), catalogue.server.CaFile());
      decode = RunChild("--peak-decode", catalogue.count, catalogue.server.HostAndPort(), catalogue.server.CaFile());
      state.SetIterationTime(static_cast<double>(load.milliseconds) / 1e3);
    }
    auto const body = static_cast<double>(catalogue.body.size());
    auto const perByte = [body](std::int64_t from, std::int64_t to) { return static_cast<double>(to - from) / body; };
    state.counters["body_MB"] = body / 1e6;
    state.counters["peak_growth_MB"] = static_cast<double>(load.peakDuring - load.residentBefore) / 1e6;
    state.counters["peak_per_body_byte"] = perByte(load.residentBefore, load.peakDuring);
    state.counters["kept_per_body_byte"] = perByte(load.residentBefore, load.residentAfter);
    state.counters["decode_peak_per_body_byte"] = perByte(decode.residentBefore, decode.peakDuring);
    state.counters["decode_kept_per_body_byte"] = perByte(decode.residentBefore, decode.residentAfter);
    state.counters["peak_reset"] = static_cast<double>(load.peakWasReset && decode.peakWasReset);
  } catch (std::exception const& error) {
    state.SkipWithError(error.what());
  }
}

BENCHMARK(PeakMemory)->Arg(100'000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

std::string ReportLine(std::int64_t before, bool reset, Clock::duration elapsed, std::int64_t after) {
  using corvanta_bench::Decimal;
  auto const peak = corvanta_bench::PeakResidentBytes().value_or(0);
  return Decimal(before) + " " + Decimal(peak) + " " + Decimal(after) + " " + Decimal(reset ? 1 : 0) + " " +
         Decimal(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()) + "\n";
}

// The child of "--peak-load": starts the application against the parent's server, takes
// the resident set, resets the high-water mark, loads, and prints the figures of PeakReport.
std::string PeakOfLoad(std::uint32_t count, std::string const& serverHostAndPort, std::string const& caFile) {
  RunningApp app(serverHostAndPort, caFile);
  app.Host().WaitUntilIdle();
  auto const before = corvanta_bench::ResidentBytes().value_or(0);
  bool const reset = corvanta_bench::ResetPeakResident();
  auto const elapsed = app.PressUntilFilled(count);
  app.Host().WaitUntilIdle();
  return ReportLine(before, reset, elapsed, corvanta_bench::ResidentBytes().value_or(0));
}

// The child of "--peak-decode": the same body turned into text and decoded into records,
// with nothing else around it, for the share of the peak that decoding alone takes.
std::string PeakOfDecode(std::uint32_t count) {
  std::string const body = corvanta_bench::MakeCatalogue(count);
  auto const before = corvanta_bench::ResidentBytes().value_or(0);
  bool const reset = corvanta_bench::ResetPeakResident();
  auto const start = Clock::now();
  std::optional<std::vector<std::shared_ptr<Corvanta::CorvaApp>>> records;
  {
    auto const text = winrt::impl::DecodeBodyText(body, "application/json; charset=utf-8", "localhost:8443");
    records = winrt::Windows::Data::Json::JsonReader::DecodeList<Corvanta::CorvaApp>(text);
  }
  auto const elapsed = Clock::now() - start;
  benchmark::DoNotOptimize(records->data());
  return ReportLine(before, reset, elapsed, corvanta_bench::ResidentBytes().value_or(0));
}

int PeakChild(std::string_view mode, std::uint32_t count, std::string const& serverHostAndPort,
              std::string const& caFile) {
  try {
    std::string const line = mode == "--peak-load" ? PeakOfLoad(count, serverHostAndPort, caFile) : PeakOfDecode(count);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
    return 0;
  } catch (std::exception const& error) {
    std::fprintf(stdout, "error: %s\n", error.what());
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Before any thread starts, as the process entry does.
  winrt::impl::InitializeHttp();
  if (argc == 5 && (std::string_view(argv[1]) == "--peak-load" || std::string_view(argv[1]) == "--peak-decode")) {
    std::uint32_t count = 0;
    std::from_chars(argv[2], argv[2] + std::strlen(argv[2]), count);
    return PeakChild(argv[1], count, argv[3], argv[4]);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
