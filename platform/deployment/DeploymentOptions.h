#pragma once
// DeploymentOptions: how an installation may treat the package's running application.
// The stand-in installs with None or ForceApplicationShutdown (nothing of a package runs
// while it installs here, so the two do the same); any other value is refused at once with
// E_INVALIDARG. The values are the platform's.

#include <cstdint>

namespace winrt::Windows::Management::Deployment {

enum class DeploymentOptions : std::uint32_t {
  None = 0,
  ForceApplicationShutdown = 0x1,
  DevelopmentMode = 0x2,
  InstallAllResources = 0x20,
  ForceTargetApplicationShutdown = 0x40,
  RequiredContentGroupOnly = 0x100,
  ForceUpdateFromAnyVersion = 0x40000,
};

constexpr DeploymentOptions operator|(DeploymentOptions a, DeploymentOptions b) noexcept {
  return static_cast<DeploymentOptions>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b));
}

}  // namespace winrt::Windows::Management::Deployment
