/*
 * Each thread keeps its own mode and a nesting count; the mode is cleared only when RoUninitialize
 * has matched each counted call.
 */
#include "RoInitialize.h"

#include "../host/Host.h"

namespace {
thread_local int t_mode = -1;
thread_local int t_count = 0;
}  // namespace

winrt::hresult RoInitialize(RO_INIT_TYPE initType) {
  // A forced result leaves the thread's mode and count untouched.
  if (auto forced = winrt::impl::Host::Current().ForcedRoInitializeResult()) return *forced;
  if (initType != RO_INIT_SINGLETHREADED && initType != RO_INIT_MULTITHREADED) return E_INVALIDARG;
  if (t_mode == -1) {
    t_mode = initType;
    t_count = 1;
    return S_OK;
  }
  if (t_mode != initType) return RPC_E_CHANGED_MODE;
  ++t_count;
  return S_FALSE;
}

void RoUninitialize() {
  if (t_count > 0 && --t_count == 0) t_mode = -1;
}
