#include "control/type_info_dispatch.h"

#include "control/type_info_cache.h"

namespace dispatch_detail {

HRESULT GetTypeInfo(REFIID iid, UINT index, ITypeInfo** info) {
    if (!info) return E_POINTER;
    *info = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    ITypeInfo* cached = nullptr;
    HRESULT hr = CachedTypeInfo(iid, &cached);
    if (FAILED(hr)) return hr;
    cached->AddRef();
    *info = cached;
    return S_OK;
}

HRESULT GetIDsOfNames(REFIID iid, REFIID riid, LPOLESTR* names, UINT count, DISPID* ids) {
    if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    ITypeInfo* cached = nullptr;
    HRESULT hr = CachedTypeInfo(iid, &cached);
    if (FAILED(hr)) return hr;
    return DispGetIDsOfNames(cached, names, count, ids);
}

HRESULT Invoke(REFIID iid, void* object, DISPID member, REFIID riid, WORD flags, DISPPARAMS* params,
               VARIANT* result, EXCEPINFO* exception, UINT* argumentError) {
    if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    ITypeInfo* cached = nullptr;
    HRESULT hr = CachedTypeInfo(iid, &cached);
    if (FAILED(hr)) return hr;
    return cached->Invoke(object, member, flags, params, result, exception, argumentError);
}

} // namespace dispatch_detail
