/*
 * Makes the result object once and wraps it in its public handle: the public constructor moves the
 * text into a new implementation object, whose const members can then only be read.
 */
#include "DeploymentResult.h"

namespace winrt::impl {

DeploymentResult::DeploymentResult(hstring errorText, hresult extendedErrorCode, bool isRegistered)
    : m_errorText(std::move(errorText)), m_extendedErrorCode(extendedErrorCode), m_isRegistered(isRegistered) {}

}  // namespace winrt::impl

namespace winrt::Windows::Management::Deployment {

DeploymentResult::DeploymentResult(hstring errorText, hresult extendedErrorCode, bool isRegistered)
    : IInspectable(make_self<impl::DeploymentResult>(std::move(errorText), extendedErrorCode, isRegistered)) {}

}  // namespace winrt::Windows::Management::Deployment
