#include "TerminalHost.h"

#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <optional>
#include <system_error>

#include "../threading/Dispatcher.h"
#include "Keys.h"
#include "Screen.h"
#include "UiSurface.h"

namespace winrt::impl {

namespace {

constexpr int kPollMilliseconds = 250;  // lets timed things (toasts) change the screen
constexpr int kEscapeDelayMilliseconds = 25;

// The event loop's wake-up: posts from any thread, and signals, make it readable. Shared
// with the dispatcher's wake callback, so a post racing with the end of the loop still
// writes to an open descriptor.
class WakeChannel {
 public:
  WakeChannel() : m_fd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    if (m_fd < 0) {
      throw hresult_error(
          E_FAIL, std::string("could not make the terminal's wake-up channel (eventfd): ") + std::strerror(errno));
    }
  }
  WakeChannel(WakeChannel const&) = delete;
  WakeChannel& operator=(WakeChannel const&) = delete;
  ~WakeChannel() { ::close(m_fd); }

  int Fd() const noexcept { return m_fd; }
  void Wake() const noexcept { Wake(m_fd); }
  static void Wake(int fd) noexcept {
    std::uint64_t const one = 1;
    [[maybe_unused]] auto const written = ::write(fd, &one, sizeof one);  // full only when already woken
  }
  void Drain() const noexcept {
    std::uint64_t count = 0;
    [[maybe_unused]] auto const read = ::read(m_fd, &count, sizeof count);
  }

 private:
  int m_fd;
};

// What a signal handler may touch: a flag and a descriptor to write to. Lock-free atomics,
// because the signal may arrive on any thread, not only the one that reads them.
std::atomic<bool> g_quitRequested{false};
std::atomic<int> g_signalWakeFd{-1};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

extern "C" void OnQuitSignal(int) {
  int const saved = errno;
  g_quitRequested = true;
  if (int const fd = g_signalWakeFd.load(); fd >= 0) WakeChannel::Wake(fd);
  errno = saved;
}

std::optional<Key> MapKey(int ch) {
  switch (ch) {
    case '\t':
      return Key::Tab;
    case KEY_BTAB:
      return Key::BackTab;
    case KEY_UP:
      return Key::Up;
    case KEY_DOWN:
      return Key::Down;
    case KEY_LEFT:
      return Key::Left;
    case KEY_RIGHT:
      return Key::Right;
    case KEY_PPAGE:
      return Key::PageUp;
    case KEY_NPAGE:
      return Key::PageDown;
    case KEY_HOME:
      return Key::Home;
    case KEY_END:
      return Key::End;
    case '\n':
    case '\r':
    case KEY_ENTER:
      return Key::Enter;
    case 27:
      return Key::Escape;
    case 'q':
      return Key::Quit;
    default:
      return std::nullopt;
  }
}

void Draw(Screen const& screen) {
  erase();
  int y = 0;
  for (auto const& line : screen.lines) {
    if (y >= LINES) break;
    std::string const& text = line.text;
    std::size_t const begin = std::min(line.focusBegin, text.size());
    std::size_t const end = std::clamp(line.focusEnd, begin, text.size());
    attr_t const base = line.emphasis ? A_BOLD : A_NORMAL;
    move(y, 0);
    attrset(base);
    addnstr(text.data(), static_cast<int>(begin));
    attrset(base | A_REVERSE);
    addnstr(text.data() + begin, static_cast<int>(end - begin));
    attrset(base);
    addnstr(text.data() + end, static_cast<int>(text.size() - end));
    ++y;
  }
  attrset(A_NORMAL);
  refresh();
}

}  // namespace

// The terminal in ncurses' hands, and the quit signals routed to the event loop; both
// given back on destruction.
class TerminalHost::Session {
 public:
  Session() {
    std::setlocale(LC_CTYPE, "");
    // ncurses draws UTF-8 only under a UTF-8 character type; a plain "C" locale (as in
    // many containers) would show every non-ASCII text as escapes.
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
    m_screen = newterm(nullptr, stdout, stdin);
    if (!m_screen) {
      char const* term = std::getenv("TERM");
      throw hresult_error(E_FAIL, std::string("could not start the terminal: TERM='") + (term ? term : "") +
                                      "' names no terminal type this system knows");
    }
    cbreak();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    set_escdelay(kEscapeDelayMilliseconds);
    curs_set(0);

    g_quitRequested = false;
    g_signalWakeFd = m_wake->Fd();
    struct sigaction action {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(kQuitSignals); ++i) sigaction(kQuitSignals[i], &action, &m_previous[i]);
  }

  Session(Session const&) = delete;
  Session& operator=(Session const&) = delete;

  ~Session() {
    for (std::size_t i = 0; i < std::size(kQuitSignals); ++i) sigaction(kQuitSignals[i], &m_previous[i], nullptr);
    g_signalWakeFd = -1;
    endwin();
    delscreen(m_screen);
  }

  std::shared_ptr<WakeChannel> const& Wake() const noexcept { return m_wake; }

 private:
  static constexpr int kQuitSignals[] = {SIGINT, SIGTERM, SIGHUP};

  SCREEN* m_screen = nullptr;
  std::shared_ptr<WakeChannel> m_wake = std::make_shared<WakeChannel>();
  struct sigaction m_previous[std::size(kQuitSignals)]{};
};

TerminalHost::TerminalHost() = default;

TerminalHost::~TerminalHost() { OnEnded(); }

std::string TerminalHost::CheckCanStart() {
  if (::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO)) return {};
  return kNoTerminalMessage;
}

std::filesystem::path TerminalHost::PackageFolder() const {
  std::error_code error;
  auto const executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) {
    throw hresult_error(E_FAIL,
                        "could not find the folder of the running program (/proc/self/exe): " + error.message());
  }
  return executable.parent_path();
}

void TerminalHost::RunEventLoop(Dispatcher& dispatcher, UiSurface& surface) {
  try {
    if (!m_session) m_session = std::make_unique<Session>();
    g_quitRequested = false;
    auto const wake = m_session->Wake();
    dispatcher.SetWakeCallback([wake] { wake->Wake(); });
    struct ClearWake {
      Dispatcher& dispatcher;
      ~ClearWake() { dispatcher.SetWakeCallback(nullptr); }
    } clearWake{dispatcher};

    for (;;) {
      dispatcher.ProcessQueue();
      if (dispatcher.IsStopped() || g_quitRequested) return;
      Draw(surface.Render(COLS, LINES));

      pollfd fds[] = {{STDIN_FILENO, POLLIN, 0}, {wake->Fd(), POLLIN, 0}};
      if (::poll(fds, std::size(fds), kPollMilliseconds) < 0 && errno != EINTR) {
        throw hresult_error(E_FAIL, std::string("could not wait for the terminal's input: ") + std::strerror(errno));
      }
      if (fds[1].revents & POLLIN) wake->Drain();
      if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) return;  // the terminal went away

      for (int ch = getch(); ch != ERR; ch = getch()) {
        auto const key = MapKey(ch);  // KEY_RESIZE maps to nothing: the next drawing uses the new size
        if (!key) continue;
        if (*key == Key::Quit) return;
        surface.PressKey(*key);
        dispatcher.ProcessQueue();
        if (dispatcher.IsStopped()) return;
      }
    }
  } catch (...) {
    // Whoever reports this error needs the terminal back to show it.
    m_session.reset();
    throw;
  }
}

void TerminalHost::OnEnded() noexcept { m_session.reset(); }

}  // namespace winrt::impl
