#pragma once
// close_on_exit: disposes a closable object (an HTTP client) when the scope ends, on every
// path: a normal end, an error leaving the scope, or a flow dropped at shutdown. Closing
// never fails the scope; should Close raise, that goes to the unhandled-error route.

#include "UnhandledError.h"

namespace winrt {

template <class T>
class close_on_exit {
 public:
  explicit close_on_exit(T& closable) noexcept : m_closable(closable) {}
  close_on_exit(close_on_exit const&) = delete;
  close_on_exit& operator=(close_on_exit const&) = delete;
  ~close_on_exit() {
    impl::InvokeGuarded([this] { m_closable.Close(); });
  }

 private:
  T& m_closable;
};

}  // namespace winrt
