#include "ProcessEntry.h"

#include <filesystem>

#include "../foundation/HresultError.h"
#include "../host/Host.h"
#include "../web/HttpRuntime.h"

namespace winrt::impl {

int RunProcessEntry(int argc, char** argv, std::function<void(std::vector<hstring> const&)> const& main) {
  // Before any thread starts: the HTTP library's one-time set-up (and SIGPIPE ignored, so
  // a peer that closes a connection gives an error instead of ending the process).
  InitializeHttp();

  std::vector<hstring> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  std::string program = argc > 0 && argv[0] ? std::filesystem::path(argv[0]).filename().string() : "application";

  Host& host = Host::Current();
  if (auto why = host.CheckCanStart(); !why.empty()) {
    host.ReportStartupError(why);
    return 1;
  }
  try {
    main(args);
  } catch (...) {
    auto error = DescribeException(std::current_exception());
    host.ReportStartupError(program + ": cannot start: " + error.message);
    return 1;
  }
  return 0;
}

}  // namespace winrt::impl
