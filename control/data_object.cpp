/*
 * Passes data advise calls to a system holder that the first DAdvise creates; until then DUnadvise
 * and EnumDAdvise fail.
 */
#include "control/data_object.h"

STDMETHODIMP DataObject::EnumFormatEtc(DWORD, IEnumFORMATETC** formats) {
    if (formats) *formats = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP DataObject::DAdvise(FORMATETC* format, DWORD flags, IAdviseSink* sink, DWORD* cookie) {
    if (!cookie) return E_POINTER;
    *cookie = 0;
    if (!state_.dataAdviseHolder) {
        HRESULT hr = CreateDataAdviseHolder(state_.dataAdviseHolder.Put());
        if (FAILED(hr)) return hr;
    }
    // The interface is asked of the controlling unknown, so an aggregated control is represented
    // by its outer object. The local pointer releases its reference on return.
    ComPtr<IDataObject> self;
    state_.identity->QueryInterface(IID_IDataObject, self.PutVoid());
    return state_.dataAdviseHolder->Advise(self.Get(), format, flags, sink, cookie);
}

STDMETHODIMP DataObject::DUnadvise(DWORD cookie) {
    if (!state_.dataAdviseHolder) return OLE_E_NOCONNECTION;
    return state_.dataAdviseHolder->Unadvise(cookie);
}

STDMETHODIMP DataObject::EnumDAdvise(IEnumSTATDATA** advises) {
    if (!advises) return E_POINTER;
    *advises = nullptr;
    if (!state_.dataAdviseHolder) return E_FAIL;
    return state_.dataAdviseHolder->EnumAdvise(advises);
}
