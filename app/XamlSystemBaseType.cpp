/*
 * Refuses activation by throwing E_NOTIMPL with the type's full name, in line with
 * IsConstructible.
 */
#include "XamlSystemBaseType.h"

namespace Corvanta {

winrt::Windows::Foundation::IInspectable XamlSystemBaseType::ActivateInstance() const {
  throw winrt::hresult_error(E_NOTIMPL, m_fullName + " is a platform type and cannot be made through its type entry");
}

}  // namespace Corvanta
