#pragma once
// DeploymentResult: how an installation ended. For an installation that failed, ErrorText
// is a sentence that names the package and the cause, and ExtendedErrorCode is the code
// that goes with it (the operation's ErrorCode); both are empty (S_OK) on success.
// IsRegistered tells whether the package is installed now. A result is only read once
// made, so it may be handed to any thread.

#include "../foundation/IInspectable.h"

namespace winrt::impl {

class DeploymentResult final : public Object {
 public:
  DeploymentResult(hstring errorText, hresult extendedErrorCode, bool isRegistered);

  hstring const& ErrorText() const noexcept { return m_errorText; }
  hresult ExtendedErrorCode() const noexcept { return m_extendedErrorCode; }
  bool IsRegistered() const noexcept { return m_isRegistered; }

 private:
  hstring const m_errorText;
  hresult const m_extendedErrorCode;
  bool const m_isRegistered;
};

}  // namespace winrt::impl

namespace winrt::Windows::Management::Deployment {

class DeploymentResult : public Foundation::IInspectable {
 public:
  using implementation_type = impl::DeploymentResult;
  using IInspectable::IInspectable;
  DeploymentResult(hstring errorText, hresult extendedErrorCode, bool isRegistered);

  hstring ErrorText() const { return self<impl::DeploymentResult>().ErrorText(); }
  hresult ExtendedErrorCode() const { return self<impl::DeploymentResult>().ExtendedErrorCode(); }
  bool IsRegistered() const { return self<impl::DeploymentResult>().IsRegistered(); }
};

}  // namespace winrt::Windows::Management::Deployment
