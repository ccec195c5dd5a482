// IDispatch driven by the registered type information of a dual interface: names, dispids,
// parameter order and named arguments all come from the type library, nothing by hand.
#pragma once

#include <oaidl.h>

namespace dispatch_detail {
HRESULT GetTypeInfo(REFIID iid, UINT index, ITypeInfo** info);
HRESULT GetIDsOfNames(REFIID iid, REFIID riid, LPOLESTR* names, UINT count, DISPID* ids);
HRESULT Invoke(REFIID iid, void* object, DISPID member, REFIID riid, WORD flags, DISPPARAMS* params,
               VARIANT* result, EXCEPINFO* exception, UINT* argumentError);
} // namespace dispatch_detail

template <class Interface, const IID* Iid>
class TypeInfoDispatch : public Interface {
public:
    STDMETHODIMP GetTypeInfoCount(UINT* count) override {
        if (!count) return E_POINTER;
        *count = 1;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT index, LCID, ITypeInfo** info) override {
        return dispatch_detail::GetTypeInfo(*Iid, index, info);
    }
    STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        return dispatch_detail::GetIDsOfNames(*Iid, riid, names, count, ids);
    }
    STDMETHODIMP Invoke(DISPID member, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO* exception, UINT* argumentError) override {
        return dispatch_detail::Invoke(*Iid, static_cast<Interface*>(this), member, riid, flags, params, result,
                                       exception, argumentError);
    }
};
