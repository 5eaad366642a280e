#pragma once
// Program: the process's way into the application. The platform's process entry calls
// Main; Main initialises the runtime for its thread and runs the application until it
// ends.

#include <vector>

#include "platform/appmodel/ProcessEntry.h"

namespace Corvanta {

class Program final {
 public:
  Program() = delete;

 private:
  static void Main(std::vector<winrt::hstring> const& args);

  template <class P>
  friend int winrt::ProcessEntry(int argc, char** argv);
};

}  // namespace Corvanta
