#include "platform/foundation/Object.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace winrt::impl {
namespace {

// Keeps the weak reference to itself that it saw while it was being built, the way a page
// hands its handlers a weak self during its construction.
class SelfAware : public Object {
 public:
  SelfAware() : m_weakInCtor(get_weak_object()), m_strongInCtor(get_strong_object() != nullptr) {}
  std::weak_ptr<Object> const& WeakInCtor() const { return m_weakInCtor; }
  bool HadStrongInCtor() const { return m_strongInCtor; }

 private:
  std::weak_ptr<Object> m_weakInCtor;
  bool m_strongInCtor;
};

class DerivedSelfAware final : public SelfAware {};

class Plain : public Object {};

TEST(MakeSelfTest, WeakSelfWorksInsideTheConstructor) {
  auto object = make_self<SelfAware>();
  EXPECT_TRUE(object->HadStrongInCtor());
  EXPECT_EQ(object->WeakInCtor().lock().get(), static_cast<Object*>(object.get()));
  EXPECT_EQ(object->get_strong_object(), std::static_pointer_cast<Object>(object));
}

TEST(MakeSelfTest, WeakSelfOfADerivedTypeIsTheWholeObject) {
  auto object = make_self<DerivedSelfAware>();
  EXPECT_EQ(object->WeakInCtor().lock().get(), static_cast<Object*>(object.get()));
}

TEST(MakeSelfTest, WeakSelfSharesOwnershipWithTheReturnedPointer) {
  auto object = make_self<SelfAware>();
  std::weak_ptr<Object> weak = object->get_weak_object();
  EXPECT_EQ(weak.use_count(), 1);
  object.reset();
  EXPECT_TRUE(weak.expired());
}

TEST(MakeSelfTest, ObjectMadeWithMakeSharedHasNoWeakSelf) {
  auto object = std::make_shared<SelfAware>();
  EXPECT_FALSE(object->HadStrongInCtor());
  EXPECT_TRUE(object->get_weak_object().expired());
  EXPECT_EQ(object->get_strong_object(), nullptr);
}

// Throws before its Object base exists (a base built first fails) or after (a member fails).
struct FailingBase {
  FailingBase() { throw std::runtime_error("base failed"); }
};
class ThrowsBeforeObject : public FailingBase, public Object {};

struct FailingMember {
  FailingMember() { throw std::runtime_error("member failed"); }
};
class ThrowsAfterObject : public Object {
  FailingMember m_member;
};

template <class T>
class ThrowingConstructorTest : public ::testing::Test {};
using ThrowingKinds = ::testing::Types<ThrowsBeforeObject, ThrowsAfterObject>;
TYPED_TEST_SUITE(ThrowingConstructorTest, ThrowingKinds);

TYPED_TEST(ThrowingConstructorTest, LeavesNoPendingSelfForTheNextObject) {
  EXPECT_THROW(make_self<TypeParam>(), std::runtime_error);
  auto plain = std::make_shared<Plain>();
  EXPECT_EQ(plain->get_strong_object(), nullptr);

  EXPECT_THROW(make_self<TypeParam>(), std::runtime_error);
  auto next = make_self<SelfAware>();
  EXPECT_EQ(next->WeakInCtor().lock().get(), static_cast<Object*>(next.get()));
}

// Objects made while the constructor's arguments are being built (a default argument) are
// made before the object's own Object base: each must get its own weak self, or none.
class WithMadeChild : public SelfAware {
 public:
  explicit WithMadeChild(std::shared_ptr<SelfAware> child = make_self<SelfAware>()) : m_child(std::move(child)) {}
  std::shared_ptr<SelfAware> const& Child() const { return m_child; }

 private:
  std::shared_ptr<SelfAware> m_child;
};

class WithSharedChild : public SelfAware {
 public:
  explicit WithSharedChild(std::shared_ptr<SelfAware> child = std::make_shared<SelfAware>())
      : m_child(std::move(child)) {}
  std::shared_ptr<SelfAware> const& Child() const { return m_child; }

 private:
  std::shared_ptr<SelfAware> m_child;
};

TEST(MakeSelfTest, ObjectMadeWithMakeSelfWhileArgumentsAreBuiltKeepsTheOuterSelf) {
  auto object = make_self<WithMadeChild>();
  EXPECT_EQ(object->WeakInCtor().lock().get(), static_cast<Object*>(object.get()));
  EXPECT_EQ(object->Child()->WeakInCtor().lock().get(), static_cast<Object*>(object->Child().get()));
}

TEST(MakeSelfTest, ObjectMadeWithMakeSharedWhileArgumentsAreBuiltDoesNotTakeTheOuterSelf) {
  auto object = make_self<WithSharedChild>();
  EXPECT_EQ(object->WeakInCtor().lock().get(), static_cast<Object*>(object.get()));
  EXPECT_EQ(object->Child()->get_strong_object(), nullptr);
}

}  // namespace
}  // namespace winrt::impl
