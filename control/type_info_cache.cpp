#include "control/type_info_cache.h"

#include "control/TunariX.h"

namespace {

struct CacheSlot {
    const GUID* guid;
    ITypeInfo* info;
};

CacheSlot slots[] = {{&IID_ITunariX, nullptr}, {&CLSID_ITunariActiveX, nullptr}};

CRITICAL_SECTION& CacheLock() {
    static struct Lock {
        CRITICAL_SECTION section;
        Lock() { InitializeCriticalSection(&section); }
    } lock;
    return lock.section;
}

CacheSlot* SlotFor(REFGUID guid) {
    for (CacheSlot& slot : slots) {
        if (IsEqualGUID(*slot.guid, guid)) return &slot;
    }
    return nullptr;
}

HRESULT LoadInto(CacheSlot& slot) {
    ITypeLib* library = nullptr;
    HRESULT hr = LoadRegTypeLib(LIBID_TunariXLib, 1, 0, LOCALE_NEUTRAL, &library);
    if (FAILED(hr)) return hr;
    hr = library->GetTypeInfoOfGuid(*slot.guid, &slot.info);
    library->Release();
    return hr;
}

} // namespace

HRESULT CachedTypeInfo(REFGUID guid, ITypeInfo** borrowed) {
    *borrowed = nullptr;
    CacheSlot* slot = SlotFor(guid);
    if (!slot) return TYPE_E_ELEMENTNOTFOUND;
    // Reads after the first load need no lock: the pointer is written once, under it.
    ITypeInfo* info = static_cast<ITypeInfo*>(InterlockedCompareExchangePointer(
        reinterpret_cast<void**>(&slot->info), nullptr, nullptr));
    if (!info) {
        EnterCriticalSection(&CacheLock());
        HRESULT hr = slot->info ? S_OK : LoadInto(*slot);
        info = slot->info;
        LeaveCriticalSection(&CacheLock());
        if (FAILED(hr)) return hr;
    }
    *borrowed = info;
    return S_OK;
}

void ReleaseCachedTypeInfo() {
    EnterCriticalSection(&CacheLock());
    for (CacheSlot& slot : slots) {
        if (slot.info) slot.info->Release();
        slot.info = nullptr;
    }
    LeaveCriticalSection(&CacheLock());
}
