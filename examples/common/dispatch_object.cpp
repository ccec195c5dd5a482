/*
 * Answers interface queries, deletes the object with its last reference, and reports that there is
 * no type information, which leaves callers GetIDsOfNames and Invoke.
 */
#include "examples/common/dispatch_object.h"

STDMETHODIMP DispatchObject::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    // An event interface gets the same IDispatch pointer, since a dispinterface is called through
    // Invoke.
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, alsoAnswers_)) {
        *object = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) DispatchObject::Release() {
    // Kept in a local because the counter is gone once the object is deleted.
    ULONG left = --references_;
    if (left == 0) delete this;
    return left;
}

STDMETHODIMP DispatchObject::GetTypeInfoCount(UINT* count) {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
}

STDMETHODIMP DispatchObject::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
    if (info) *info = nullptr;
    return E_NOTIMPL;
}
