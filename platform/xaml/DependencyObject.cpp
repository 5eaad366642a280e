#include "DependencyObject.h"

#include <cxxabi.h>

#include <cstdlib>
#include <string>
#include <typeinfo>

#include "../foundation/HresultError.h"

namespace winrt::impl {

namespace {

// The unqualified class name of an object ("TextBlock", "MainPage"), for messages that
// name the element that was misused.
std::string KindName(std::type_info const& type) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string name = (status == 0 && demangled) ? demangled : type.name();
  std::free(demangled);
  // Strip the namespaces, but not those inside template arguments.
  auto const end = name.find('<');
  auto const scope = name.rfind("::", end);
  if (scope != std::string::npos) name.erase(0, scope + 2);
  return name;
}

}  // namespace

DependencyObject::DependencyObject() : m_dispatcher(Dispatcher::ForCurrentThread()) {
  if (!m_dispatcher) {
    throw hresult_error(RPC_E_WRONG_THREAD,
                        "UI elements can only be created on the UI thread; this thread has no dispatcher "
                        "(RPC_E_WRONG_THREAD)");
  }
}

void DependencyObject::CheckAccess() const {
  if (m_dispatcher->HasThreadAccess()) return;
  auto const kind = KindName(typeid(*this));
  CheckThreadAccess(m_dispatcher.get(), kind.c_str());
}

void UIElement::AppendVisualChildren(std::vector<std::shared_ptr<UIElement>>& children) const {
  CheckAccess();
  (void)children;
}

}  // namespace winrt::impl
