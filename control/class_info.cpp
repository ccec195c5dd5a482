/*
 * Answers a container's questions about the class: its type information, taken from the type info
 * cache, and its default event interface.
 */
#include "control/class_info.h"

#include "control/TunariX.h"
#include "control/type_info_cache.h"

STDMETHODIMP ClassInfo::GetClassInfo(ITypeInfo** info) {
    if (!info) return E_POINTER;
    *info = nullptr;
    CachedType type;
    HRESULT hr = FindCachedType(CLSID_ITunariActiveX, &type);
    if (FAILED(hr)) return hr;
    // The caller releases what it receives, so it needs its own reference.
    type.info->AddRef();
    *info = type.info;
    return S_OK;
}

STDMETHODIMP ClassInfo::GetGUID(DWORD kind, GUID* guid) {
    if (!guid) return E_POINTER;
    if (kind == GUIDKIND_DEFAULT_SOURCE_DISP_IID) {
        *guid = DIID__ITunariXEvents;
        return S_OK;
    }
    *guid = GUID_NULL;
    return E_FAIL;
}
