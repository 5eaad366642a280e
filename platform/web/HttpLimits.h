#pragma once
// The bounds every request of the HTTP client keeps, whatever the server sends.

#include <chrono>
#include <cstdint>

namespace winrt::impl {

// A reply body larger than this fails the request instead of exhausting memory. It is
// counted as the bytes arrive: a declared length may be absent or false.
inline constexpr std::uint64_t kHttpBodySizeLimit = std::uint64_t{256} * 1024 * 1024;

// The whole exchange (connecting, the TLS handshake, every redirect, the body) must end
// within this.
inline constexpr std::chrono::milliseconds kHttpTimeLimit = std::chrono::seconds(100);

// Redirects followed before a request fails as a redirect loop.
inline constexpr long kHttpMaxRedirects = 5;

}  // namespace winrt::impl
