#include "control/type_info_cache.h"

#include <new>

#include "control/TunariX.h"
#include "control/dispatch_names.h"
#include "control/process_lock.h"

namespace {

struct CacheSlot {
    const GUID* guid;
    bool dualInterface;
    CachedType type;
};

CacheSlot slots[] = {{&IID_ITunariX, true, {}}, {&CLSID_ITunariActiveX, false, {}}};

ProcessLock& CacheLock() {
    static ProcessLock lock;
    return lock;
}

CacheSlot* SlotFor(REFGUID guid) {
    for (CacheSlot& slot : slots) {
        if (IsEqualGUID(*slot.guid, guid)) return &slot;
    }
    return nullptr;
}

// For the dual interface, the vtable description: Invoke then calls the slot directly
// instead of resolving the dispatch description's counterpart on every call.
ITypeInfo* VtableDescription(ITypeInfo* info) {
    HREFTYPE vtableType = 0;
    ITypeInfo* vtableInfo = nullptr;
    if (SUCCEEDED(info->GetRefTypeOfImplType(-1, &vtableType)) &&
        SUCCEEDED(info->GetRefTypeInfo(vtableType, &vtableInfo))) {
        return vtableInfo;
    }
    info->AddRef();
    return info;
}

HRESULT LoadInto(CacheSlot& slot) {
    ITypeLib* library = nullptr;
    HRESULT hr = LoadRegTypeLib(LIBID_TunariXLib, 1, 0, LOCALE_NEUTRAL, &library);
    if (FAILED(hr)) return hr;
    ITypeInfo* info = nullptr;
    hr = library->GetTypeInfoOfGuid(*slot.guid, &info);
    library->Release();
    if (FAILED(hr)) return hr;
    ITypeInfo* invokeInfo = info;
    if (slot.dualInterface) {
        invokeInfo = VtableDescription(info);
    } else {
        invokeInfo->AddRef();
    }
    const DispatchNames* names = new (std::nothrow) DispatchNames(invokeInfo);
    if (!names) {
        invokeInfo->Release();
        info->Release();
        return E_OUTOFMEMORY;
    }
    slot.type.names = names;
    slot.type.invokeInfo = invokeInfo;
    // Published last: a reader that sees the type information also sees its names.
    InterlockedExchangePointer(reinterpret_cast<void**>(&slot.type.info), info);
    return S_OK;
}

} // namespace

HRESULT FindCachedType(REFGUID guid, CachedType* type) {
    *type = {};
    CacheSlot* slot = SlotFor(guid);
    if (!slot) return TYPE_E_ELEMENTNOTFOUND;
    // Reads after the first load need no lock: the slot is written once, under it.
    if (!InterlockedCompareExchangePointer(reinterpret_cast<void**>(&slot->type.info), nullptr, nullptr)) {
        ProcessLock::Held held(CacheLock());
        HRESULT hr = slot->type.info ? S_OK : LoadInto(*slot);
        if (FAILED(hr)) return hr;
    }
    *type = slot->type;
    return S_OK;
}

void ReleaseCachedTypeInfo() {
    ProcessLock::Held held(CacheLock());
    for (CacheSlot& slot : slots) {
        if (slot.type.info) slot.type.info->Release();
        if (slot.type.invokeInfo) slot.type.invokeInfo->Release();
        delete slot.type.names;
        slot.type = {};
    }
}
