#pragma once
// Runtime initialisation of a thread. The first call puts the thread in a mode (S_OK);
// a later call in the same mode gives S_FALSE, in the other mode RPC_E_CHANGED_MODE.
// The UI thread is put in the single-threaded mode by the platform itself.

#include "../foundation/Hresult.h"

enum RO_INIT_TYPE { RO_INIT_SINGLETHREADED = 0, RO_INIT_MULTITHREADED = 1 };

winrt::hresult RoInitialize(RO_INIT_TYPE initType);
void RoUninitialize();
