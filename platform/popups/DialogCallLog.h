#pragma once
// DialogCallLog: what was done to one message dialog before it was shown, in order
// ("Options=0", "Commands.Append(Install)", "DefaultCommandIndex=0", ...). The dialog
// carries it into the queue, so a test can read how an application built the dialog it
// sees. Thread-safe.

#include <mutex>
#include <string>
#include <vector>

namespace winrt::impl {

class DialogCallLog {
 public:
  void Record(std::string call) {
    std::lock_guard lock(m_mutex);
    m_calls.push_back(std::move(call));
  }
  std::vector<std::string> Snapshot() const {
    std::lock_guard lock(m_mutex);
    return m_calls;
  }

 private:
  mutable std::mutex m_mutex;
  std::vector<std::string> m_calls;
};

}  // namespace winrt::impl
