#pragma once
// TerminalHost: shows the application to a person, full screen in a terminal (ncurses).
// It draws the surface's lines, maps the terminal's keys to the input layer's, and runs
// the dispatcher's work between keys. `q` (or an interrupt, a hang-up or a termination
// signal) ends the event loop; the terminal is given back as it was once the run has
// ended (OnEnded), or at once when the loop fails. Only the UI thread touches ncurses.

#include <memory>
#include <string>

#include "Host.h"

namespace winrt::impl {

class TerminalHost final : public Host {
 public:
  static constexpr char const* kNoTerminalMessage =
      "corvanta: this application needs a terminal (stdin and stdout must be a terminal)";

  TerminalHost();
  ~TerminalHost() override;

  // kNoTerminalMessage unless stdin and stdout are terminals.
  std::string CheckCanStart() override;
  // The running executable's folder.
  std::filesystem::path PackageFolder() const override;
  void RunEventLoop(Dispatcher& dispatcher, UiSurface& surface) override;
  // Restores the terminal; safe to call again.
  void OnEnded() noexcept override;

 private:
  class Session;
  std::unique_ptr<Session> m_session;
};

}  // namespace winrt::impl
