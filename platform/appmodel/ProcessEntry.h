#pragma once
// The process entry: the platform owns main. An executable's main calls
// winrt::ProcessEntry<Program>(argc, argv), which checks that the host can run the
// application, hands the command line to Program::Main (private, reached as a friend),
// and returns 0 when Main returns. A start-up failure is printed as one line and the
// process exits non-zero; nothing is left to abort().

#include <functional>
#include <vector>

#include "../foundation/Hresult.h"

namespace winrt {

namespace impl {
int RunProcessEntry(int argc, char** argv, std::function<void(std::vector<hstring> const&)> const& main);
}

template <class Program>
int ProcessEntry(int argc, char** argv) {
  return impl::RunProcessEntry(argc, argv, &Program::Main);
}

}  // namespace winrt
