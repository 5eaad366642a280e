#pragma once
// Delegates and events. A delegate wraps a callable; built from an object and a member
// function it calls that member, and built from a weak reference it calls the member
// only while the object is alive (so an element's handler never keeps its page alive).
// An event calls its handlers in the order they were added; what a handler raises
// leaves the raise, and the platform code that raised the event decides what follows.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

#include "HresultError.h"

namespace winrt {

struct event_token {
  std::int64_t value = 0;
  explicit operator bool() const noexcept { return value != 0; }
  friend bool operator==(event_token, event_token) = default;
};

// Copies of a delegate are the same delegate object (identity, as with the platform's
// delegates): == compares which object, not what it calls.
template <class... Args>
class delegate {
 public:
  delegate() noexcept = default;
  delegate(std::nullptr_t) noexcept {}

  template <class F>
  requires(std::is_invocable_v<F&, Args...> && !std::is_same_v<std::decay_t<F>, delegate>) delegate(F f)
      : m_call(std::make_shared<Call>(std::move(f))) {}

  // A member may return something (a flow's fire_and_forget): the result is dropped.
  template <class O, class R>
  delegate(O* object, R (O::*method)(Args...))
      : m_call(std::make_shared<Call>(
            [object, method](Args... args) { (object->*method)(std::forward<Args>(args)...); })) {}

  template <class O, class R>
  delegate(std::weak_ptr<O> object, R (O::*method)(Args...))
      : m_call(std::make_shared<Call>([weak = std::move(object), method](Args... args) {
          if (auto strong = weak.lock()) ((*strong).*method)(std::forward<Args>(args)...);
        })) {}

  explicit operator bool() const noexcept { return static_cast<bool>(m_call); }

  void operator()(Args... args) const {
    if (!m_call) throw hresult_error(E_POINTER, "a null delegate was invoked");
    (*m_call)(std::forward<Args>(args)...);
  }

  friend bool operator==(delegate const& a, delegate const& b) noexcept { return a.m_call == b.m_call; }

 private:
  using Call = std::function<void(Args...)>;
  std::shared_ptr<Call> m_call;
};

// An event with handlers of the delegate type D. Safe to use from several threads.
template <class D>
class event {
 public:
  event() = default;
  event(event const&) = delete;
  event& operator=(event const&) = delete;

  event_token add(D handler) {
    if (!handler) throw hresult_error(E_INVALIDARG, "a null handler cannot be subscribed");
    std::lock_guard lock(m_mutex);
    event_token token{++m_lastToken};
    m_handlers.push_back({token, std::make_shared<D>(std::move(handler))});
    return token;
  }

  void remove(event_token token) {
    std::lock_guard lock(m_mutex);
    std::erase_if(m_handlers, [token](Entry const& e) { return e.token == token; });
  }

  std::size_t size() const {
    std::lock_guard lock(m_mutex);
    return m_handlers.size();
  }

  template <class... A>
  void operator()(A&&... args) const {
    std::vector<std::shared_ptr<D>> handlers;
    {
      std::lock_guard lock(m_mutex);
      handlers.reserve(m_handlers.size());
      for (auto const& e : m_handlers) handlers.push_back(e.handler);
    }
    for (auto const& h : handlers) (*h)(args...);
  }

 private:
  struct Entry {
    event_token token;
    std::shared_ptr<D> handler;
  };
  mutable std::mutex m_mutex;
  std::vector<Entry> m_handlers;
  std::int64_t m_lastToken = 0;
};

}  // namespace winrt
