#pragma once
// HttpProgress: how much of a reply's body has arrived. TotalBytesToReceive is known only
// when the server declared a length, and a declared length may be wrong.

#include <cstdint>
#include <optional>

namespace winrt::Windows::Web::Http {

struct HttpProgress {
  std::uint64_t BytesReceived = 0;
  std::optional<std::uint64_t> TotalBytesToReceive;
};

}  // namespace winrt::Windows::Web::Http
