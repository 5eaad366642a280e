#pragma once
// CorvaApp: one application of the catalogue, as the catalogue server describes it. A
// plain record: the JSON reader fills it from an object with these keys, the item
// template binds to the same fields, and after the featured list has rewritten its icon
// it is only read. A text field is absent (std::nullopt) for JSON null; composed texts
// read an absent field as empty.

#include <array>
#include <cstdint>
#include <optional>

#include "platform/data/Record.h"

namespace Corvanta {

class CorvaApp final : public winrt::impl::Record<CorvaApp> {
 public:
  std::int32_t id = 0;
  std::optional<winrt::hstring> name;
  std::optional<winrt::hstring> author;
  std::optional<winrt::hstring> description;
  std::optional<winrt::hstring> icon;
  std::optional<winrt::hstring> downloadurl;
  std::int32_t downloads = 0;
  std::optional<winrt::hstring> capabilities;

  static constexpr std::array Fields{
      winrt::impl::Field<CorvaApp>{"id", &CorvaApp::id},
      winrt::impl::Field<CorvaApp>{"name", &CorvaApp::name},
      winrt::impl::Field<CorvaApp>{"author", &CorvaApp::author},
      winrt::impl::Field<CorvaApp>{"description", &CorvaApp::description},
      winrt::impl::Field<CorvaApp>{"icon", &CorvaApp::icon},
      winrt::impl::Field<CorvaApp>{"downloadurl", &CorvaApp::downloadurl},
      winrt::impl::Field<CorvaApp>{"downloads", &CorvaApp::downloads},
      winrt::impl::Field<CorvaApp>{"capabilities", &CorvaApp::capabilities},
  };
};

}  // namespace Corvanta
