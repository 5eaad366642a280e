/*
 * Carries the facts of one launch: AppRun::Launch builds the object from a LaunchRequest and
 * passes it to OnLaunched, and the accessors only hand back what the constructor stored.
 */
#pragma once
// Launch activation: the arguments the platform hands OnLaunched.

#include "../foundation/Hresult.h"

namespace winrt::Windows::ApplicationModel::Activation {

enum class ApplicationExecutionState { NotRunning = 0, Running = 1, Suspended = 2, Terminated = 3, ClosedByUser = 4 };
enum class ActivationKind { Launch = 0 };

class LaunchActivatedEventArgs {
 public:
  LaunchActivatedEventArgs(hstring arguments, bool prelaunch, ApplicationExecutionState previous)
      : m_arguments(std::move(arguments)), m_prelaunch(prelaunch), m_previous(previous) {}

  hstring Arguments() const { return m_arguments; }
  bool PrelaunchActivated() const { return m_prelaunch; }
  ApplicationExecutionState PreviousExecutionState() const { return m_previous; }
  ActivationKind Kind() const { return ActivationKind::Launch; }
  hstring TileId() const { return "App"; }

 private:
  hstring m_arguments;
  bool m_prelaunch;
  // AppRun::Launch passes NotRunning on each launch, so the other states do not come from there.
  ApplicationExecutionState m_previous;
};

}  // namespace winrt::Windows::ApplicationModel::Activation
