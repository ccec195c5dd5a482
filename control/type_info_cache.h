// The type information of the registered library TunariXLib 1.0, loaded on first use with
// LoadRegTypeLib and kept for the life of the module: IDispatch and IProvideClassInfo ask
// for it on every call, so it must be one lookup after the first.
#pragma once

#include <oaidl.h>

class DispatchNames;

struct CachedType {
    ITypeInfo* info;            // as the library holds it (the dispatch description of a dual interface)
    ITypeInfo* invokeInfo;      // what Invoke calls through (the vtable description of a dual interface)
    const DispatchNames* names; // member names to dispids
};

// The type information for guid (ITunariX or the coclass), borrowed from the cache; or the
// loader's error when the library is not registered (the next call tries again).
HRESULT FindCachedType(REFGUID guid, CachedType* type);
// Releases what the cache holds; called when the module is unloaded.
void ReleaseCachedTypeInfo();
