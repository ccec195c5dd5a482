// The type information of the registered library TunariXLib 1.0, loaded on first use with
// LoadRegTypeLib and kept for the life of the module: IDispatch and IProvideClassInfo ask
// for it on every call, so it must be one lookup after the first.
#pragma once

#include <oaidl.h>

// The type information for guid (ITunariX or the coclass), borrowed from the cache; or
// the loader's error when the library is not registered (the next call tries again).
HRESULT CachedTypeInfo(REFGUID guid, ITypeInfo** borrowed);
// Releases what the cache holds; called when the module is unloaded.
void ReleaseCachedTypeInfo();
