/*
 * Pairs small handle classes with implementation classes and checks how a handle reaches, converts
 * and compares the object behind it. make creates the object and returns its handle; as and try_as
 * then ask the object for another kind, the first by throwing on a mismatch and the second by
 * giving null. The boxing tests apply the same split to values: unbox_value throws,
 * try_unbox_value gives an empty optional.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

#include "platform/foundation/AsyncInfo.h"
#include "platform/foundation/IInspectable.h"
#include "platform/foundation/PropertyValue.h"
#include "support/HresultAssert.h"

namespace {

using winrt::Windows::Foundation::IInspectable;

class ShapeImpl : public winrt::impl::Object {
 public:
  virtual int Sides() const { return 0; }
};
class SquareImpl final : public ShapeImpl {
 public:
  int Sides() const override { return 4; }
};
class LabelImpl final : public winrt::impl::Object {};

class Shape : public IInspectable {
 public:
  using implementation_type = ShapeImpl;
  using IInspectable::IInspectable;
  // The call is virtual, so a Shape handle on a SquareImpl gives 4 rather than 0. On a null handle
  // self throws E_POINTER before any member is reached.
  int Sides() const { return self<ShapeImpl>().Sides(); }
};
// Inherits Sides unchanged, as the override in SquareImpl already supplies the answer.
class Square : public Shape {
 public:
  using implementation_type = SquareImpl;
  using Shape::Shape;
};
class Label : public IInspectable {
 public:
  using implementation_type = LabelImpl;
  using IInspectable::IInspectable;
};

TEST(HandleTest, NullHandleUsedAsAnObjectRaisesEPointer) {
  Shape shape{nullptr};
  EXPECT_FALSE(shape);
  EXPECT_THROW_HRESULT(shape.Sides(), E_POINTER, "null object");
  EXPECT_THROW_HRESULT(shape.as<Square>(), E_POINTER, "null");
}

TEST(HandleTest, MadeHandleReachesItsImplementation) {
  auto square = winrt::make<Square, SquareImpl>();
  EXPECT_TRUE(square);
  EXPECT_EQ(square.Sides(), 4);
  EXPECT_NE(winrt::get_self<SquareImpl>(square), nullptr);
  // get_self gives a null pointer for the wrong implementation, where as would throw.
  EXPECT_EQ(winrt::get_self<LabelImpl>(square), nullptr);
}

TEST(HandleTest, AsToAWrongKindRaisesENoInterface) {
  IInspectable object = winrt::make<Shape, ShapeImpl>();
  EXPECT_THROW_HRESULT(object.as<Label>(), E_NOINTERFACE, "invalid cast");
  // The object decides, not the handle classes: Square derives from Shape, but a plain ShapeImpl
  // is not a SquareImpl.
  EXPECT_THROW_HRESULT(object.as<Square>(), E_NOINTERFACE, "invalid cast");
}

TEST(HandleTest, AsToTheKindOrABaseKindSucceeds) {
  IInspectable object = winrt::make<Square, SquareImpl>();
  EXPECT_EQ(object.as<Shape>().Sides(), 4);
  EXPECT_EQ(object.as<Square>().Sides(), 4);
  EXPECT_TRUE(object.as<IInspectable>());
}

TEST(HandleTest, TryAsGivesNullForAWrongKindOrANullHandle) {
  IInspectable object = winrt::make<Shape, ShapeImpl>();
  EXPECT_FALSE(object.try_as<Label>());
  EXPECT_FALSE(IInspectable{}.try_as<Shape>());
  EXPECT_EQ(object.try_as<Shape>(), object);
}

TEST(HandleTest, OperationsOfDifferentKindsDoNotConvert) {
  // The first of the pair is the operation handle, the second the state through which it is
  // completed.
  auto operationMade = winrt::impl::MakeAsync<winrt::Windows::Foundation::IAsyncOperation<int>>();
  auto& operation = operationMade.first;
  auto& state = operationMade.second;
  EXPECT_THROW_HRESULT(operation.as<winrt::Windows::Foundation::IAsyncAction>(), E_NOINTERFACE, "invalid cast");
  // The result type is part of the kind, so an operation on int is not one on a 64-bit integer,
  // though the value would fit.
  EXPECT_THROW_HRESULT((operation.as<winrt::Windows::Foundation::IAsyncOperation<std::int64_t>>()), E_NOINTERFACE,
                       "invalid cast");
  EXPECT_TRUE(operation.as<winrt::Windows::Foundation::IAsyncInfo>());
  state->Complete(1);
}

TEST(HandleTest, IdentityIsTheObjectNotTheHandle) {
  auto square = winrt::make<Square, SquareImpl>();
  IInspectable asObject = square;
  EXPECT_EQ(asObject.as<Shape>(), square);
  EXPECT_EQ(Square(square), square);
  // The extra parentheses keep the macro from splitting its argument at the comma between the
  // template arguments.
  EXPECT_FALSE((winrt::make<Square, SquareImpl>() == square));
  // Null handles are equal even when their handle types differ.
  EXPECT_EQ(Shape{nullptr}, IInspectable{});
  EXPECT_FALSE(square == IInspectable{});
}

// Sample is only declared here. A type added to BoxedTypes needs its own specialization below, or
// the tests do not link.
template <class T>
class BoxingTest : public ::testing::Test {
 protected:
  static T Sample();
};
template <>
std::int32_t BoxingTest<std::int32_t>::Sample() {
  return -7;
}
template <>
std::uint32_t BoxingTest<std::uint32_t>::Sample() {
  // Lies above 2147483647, the largest int32_t, which is the type the mismatch test asks for.
  return 4000000000u;
}
template <>
bool BoxingTest<bool>::Sample() {
  return true;
}
template <>
winrt::hstring BoxingTest<winrt::hstring>::Sample() {
  return "Wörterbuch";
}

using BoxedTypes = ::testing::Types<std::int32_t, std::uint32_t, bool, winrt::hstring>;
TYPED_TEST_SUITE(BoxingTest, BoxedTypes);

TYPED_TEST(BoxingTest, RoundTrips) {
  auto boxed = winrt::box_value(TestFixture::Sample());
  EXPECT_EQ(winrt::unbox_value<TypeParam>(boxed), TestFixture::Sample());
  EXPECT_EQ(winrt::try_unbox_value<TypeParam>(boxed), TestFixture::Sample());
}

TYPED_TEST(BoxingTest, UnboxOfAnotherTypeRaisesENoInterface) {
  // Each sample unboxed as a type it is not: no conversion between boxed types.
  auto boxed = winrt::box_value(TestFixture::Sample());
  // int32_t needs a branch of its own, because the other branch uses int32_t as the wrong type.
  if constexpr (std::is_same_v<TypeParam, std::int32_t>) {
    EXPECT_THROW_HRESULT(winrt::unbox_value<std::uint32_t>(boxed), E_NOINTERFACE, "invalid cast");
    EXPECT_EQ(winrt::try_unbox_value<std::uint32_t>(boxed), std::nullopt);
  } else {
    EXPECT_THROW_HRESULT(winrt::unbox_value<std::int32_t>(boxed), E_NOINTERFACE, "invalid cast");
    EXPECT_EQ(winrt::try_unbox_value<std::int32_t>(boxed), std::nullopt);
  }
}

TYPED_TEST(BoxingTest, UnboxOfNullRaisesEPointer) {
  EXPECT_THROW_HRESULT(winrt::unbox_value<TypeParam>(IInspectable{}), E_POINTER, "null");
  // The empty optional stands for null and for a wrong type alike; only unbox_value tells them
  // apart, by its code.
  EXPECT_EQ(winrt::try_unbox_value<TypeParam>(IInspectable{}), std::nullopt);
}

TEST(BoxValueTest, TextLiteralBoxesAsText) {
  // A character pointer converts implicitly to bool, so the literal has to be taken as text ahead
  // of that conversion.
  EXPECT_EQ(winrt::unbox_value<winrt::hstring>(winrt::box_value("Corvanta")), "Corvanta");
}

TEST(BoxValueTest, UnboxOfAnObjectThatIsNoBoxRaisesENoInterface) {
  IInspectable shape = winrt::make<Shape, ShapeImpl>();
  EXPECT_THROW_HRESULT(winrt::unbox_value<std::int32_t>(shape), E_NOINTERFACE, "invalid cast");
}

}  // namespace
