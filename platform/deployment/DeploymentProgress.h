#pragma once
// DeploymentProgress: how far an installation has come. Processing reports go from 0 to
// 100 and never back; an installation may report none at all.

#include <cstdint>

namespace winrt::Windows::Management::Deployment {

enum class DeploymentProgressState : std::int32_t { Queued = 0, Processing = 1 };

struct DeploymentProgress {
  DeploymentProgressState state = DeploymentProgressState::Queued;
  std::uint32_t percentage = 0;
};

}  // namespace winrt::Windows::Management::Deployment
