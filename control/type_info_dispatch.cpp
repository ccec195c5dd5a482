#include "control/type_info_dispatch.h"

#include "control/dispatch_names.h"
#include "control/type_info_cache.h"

namespace dispatch_detail {

HRESULT GetTypeInfo(REFIID iid, UINT index, ITypeInfo** info) {
    if (!info) return E_POINTER;
    *info = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    CachedType type;
    HRESULT hr = FindCachedType(iid, &type);
    if (FAILED(hr)) return hr;
    // The cache keeps its own reference, so the caller needs a separate one to release.
    type.info->AddRef();
    *info = type.info;
    return S_OK;
}

HRESULT GetIDsOfNames(REFIID iid, REFIID riid, LPOLESTR* names, UINT count, DISPID* ids) {
    if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    if (!names || !ids) return E_POINTER;
    CachedType type;
    HRESULT hr = FindCachedType(iid, &type);
    if (FAILED(hr)) return hr;
    // One name is the common case; named arguments go to the type information.
    if (count == 1 && type.names->Find(names[0], ids)) return S_OK;
    // A single name that Find does not know also lands here, so the type information decides the
    // error code.
    return DispGetIDsOfNames(type.info, names, count, ids);
}

HRESULT Invoke(REFIID iid, void* object, DISPID member, REFIID riid, WORD flags, DISPPARAMS* params,
               VARIANT* result, EXCEPINFO* exception, UINT* argumentError) {
    if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    CachedType type;
    HRESULT hr = FindCachedType(iid, &type);
    if (FAILED(hr)) return hr;
    if (params && type.names->TooManyArguments(member, flags, params->cArgs)) return DISP_E_BADPARAMCOUNT;
    return type.invokeInfo->Invoke(object, member, flags, params, result, exception, argumentError);
}

} // namespace dispatch_detail
