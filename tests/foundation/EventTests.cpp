/*
 * Raises events whose handlers write into local vectors or counters, then compares what was
 * recorded with the expected order and count. The event tests change the handler list before,
 * between and during raises, since a raise has to keep its own view of the list while handlers add
 * or remove. The delegate tests cover binding to a member function, directly or through a weak
 * pointer, and what makes two delegates equal.
 */
#include "platform/foundation/Event.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/HresultAssert.h"

namespace winrt {
namespace {

using IntHandler = delegate<int>;

TEST(EventTest, CallsHandlersInTheOrderAdded) {
  event<IntHandler> changed;
  std::vector<int> calls;
  // i is captured by value because a reference would dangle once the loop ends. The tens digit
  // shows which handler ran: raising with 1 gives 1, 11 and 21.
  for (int i = 0; i < 3; ++i) changed.add([&calls, i](int value) { calls.push_back(i * 10 + value); });
  changed(1);
  EXPECT_EQ(calls, (std::vector<int>{1, 11, 21}));
}

TEST(EventTest, RemoveByTokenRemovesThatHandlerOnly) {
  event<IntHandler> changed;
  std::vector<char> calls;
  auto a = changed.add([&](int) { calls.push_back('a'); });
  auto b = changed.add([&](int) { calls.push_back('b'); });
  auto c = changed.add([&](int) { calls.push_back('c'); });
  EXPECT_TRUE(a && b && c);
  EXPECT_FALSE(a == b || b == c || a == c);

  changed.remove(b);
  changed.remove(b);              // already gone: nothing happens
  changed.remove(event_token{});  // never handed out
  changed(0);
  EXPECT_EQ(calls, (std::vector<char>{'a', 'c'}));
}

TEST(EventTest, EachHandlerGetsItsOwnCopyOfTheArguments) {
  event<delegate<std::string>> named;
  std::vector<std::string> seen;
  // The handler moves its parameter away, so if both handlers shared one string the second would
  // record a moved-from value.
  for (int i = 0; i < 2; ++i) named.add([&](std::string text) { seen.push_back(std::move(text)); });
  named(std::string("Corvanta"));
  EXPECT_EQ(seen, (std::vector<std::string>{"Corvanta", "Corvanta"}));
}

TEST(EventTest, HandlerThatThrowsLeavesTheRaiseAndStopsTheLaterHandlers) {
  event<IntHandler> changed;
  std::vector<char> calls;
  changed.add([&](int) { calls.push_back('a'); });
  changed.add([&](int) {
    calls.push_back('b');
    throw hresult_error(E_INVALIDARG, "entry 3 has no name");
  });
  changed.add([&](int) { calls.push_back('c'); });
  // The second handler records 'b' before it throws, so 'b' is expected in the list and 'c' is
  // not.
  EXPECT_THROW_HRESULT(changed(0), E_INVALIDARG, "entry 3 has no name");
  EXPECT_EQ(calls, (std::vector<char>{'a', 'b'}));
}

TEST(EventTest, HandlerAddedDuringARaiseIsCalledFromTheNextRaise) {
  event<IntHandler> changed;
  std::vector<int> calls;
  bool added = false;
  changed.add([&](int value) {
    calls.push_back(value);
    if (!added) {
      added = true;
      // The 100 marks the late handler's calls. The raise with 1 records only 1; the raise with 2
      // records 2, then 102.
      changed.add([&](int v) { calls.push_back(100 + v); });
    }
  });
  changed(1);
  EXPECT_EQ(calls, (std::vector<int>{1}));
  changed(2);
  EXPECT_EQ(calls, (std::vector<int>{1, 2, 102}));
}

TEST(EventTest, HandlerCanRemoveItselfDuringARaise) {
  event<IntHandler> changed;
  int calls = 0;
  // Declared first and captured by reference, because add returns the token only after the lambda
  // has been made. A copy would hold the empty token and remove nothing.
  event_token token;
  token = changed.add([&](int) {
    ++calls;
    changed.remove(token);
  });
  changed(0);
  changed(0);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(changed.size(), 0u);
}

TEST(EventTest, NullHandlerIsRefused) {
  event<IntHandler> changed;
  EXPECT_THROW_HRESULT(changed.add(nullptr), E_INVALIDARG, "null handler");
  EXPECT_THROW_HRESULT(IntHandler{}(1), E_POINTER, "null delegate");
}

class Page {
 public:
  void OnChanged(int value) { m_seen.push_back(value); }
  std::vector<int> const& Seen() const { return m_seen; }

 private:
  std::vector<int> m_seen;
};

TEST(DelegateTest, MemberDelegateCallsTheMember) {
  Page page;
  IntHandler handler(&page, &Page::OnChanged);
  handler(5);
  EXPECT_EQ(page.Seen(), (std::vector<int>{5}));
}

TEST(DelegateTest, WeakMemberDelegateCallsWhileAliveAndDoesNothingOnceDead) {
  auto page = std::make_shared<Page>();
  // Watches the object apart from the delegate: reset drops the test's only strong reference, so
  // one held by the delegate would keep this from expiring.
  std::weak_ptr<Page> observer = page;
  event<IntHandler> changed;
  changed.add(IntHandler(std::weak_ptr<Page>(page), &Page::OnChanged));
  changed(1);
  EXPECT_EQ(page->Seen(), (std::vector<int>{1}));

  page.reset();
  EXPECT_TRUE(observer.expired()) << "the delegate must not keep its object alive";
  EXPECT_NO_THROW(changed(2));
}

}  // namespace
}  // namespace winrt

namespace corvanta_test {
namespace {

TEST(DelegateIdentity, CopiesAreTheSameDelegateAndSeparatelyMadeOnesAreNot) {
  using Handler = winrt::delegate<int>;
  int calls = 0;
  Handler const original{[&](int) { ++calls; }};
  Handler const copy = original;  // NOLINT(performance-unnecessary-copy-initialization): identity is the point
  Handler const alike{[&](int) { ++calls; }};
  EXPECT_TRUE(copy == original);
  EXPECT_FALSE(alike == original) << "equal behaviour is not the same object";
  // Two delegates that hold nothing compare equal, however they were made.
  EXPECT_TRUE(Handler(nullptr) == Handler());
  copy(1);
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace corvanta_test
