#pragma once
// The names the catalogue behaviour tests are written with, for their .cpp files only.

#include <gmock/gmock.h>

#include "platform/foundation/IInspectable.h"
#include "platform/host/Keys.h"

namespace corvanta_test {

using namespace winrt;
using namespace winrt::Windows::Foundation;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using winrt::impl::Key;

}  // namespace corvanta_test
