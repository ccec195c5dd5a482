/*
 * Carries out the container's embedding requests on the shared control state. Verbs and Close go
 * to the activation functions, a new extent is stored and then announced as a view change, and
 * advise calls go to a system holder that the first Advise creates.
 */
#include "control/ole_object.h"

#include "control/TunariX.h"
#include "control/activation.h"

STDMETHODIMP OleObject::SetClientSite(IOleClientSite* site) {
    // The temporary takes a reference to the new site and the assignment releases the old one; a
    // null site just clears the field.
    state_.clientSite = ComPtr<IOleClientSite>(site);
    return S_OK;
}

STDMETHODIMP OleObject::GetClientSite(IOleClientSite** site) { return CopyOut(state_.clientSite.Get(), site); }

STDMETHODIMP OleObject::Close(DWORD) {
    // Deactivation comes first, so the sinks hear of the close after the control has been asked to
    // leave its place. The save option is not used.
    InPlaceDeactivate(state_);
    if (state_.oleAdviseHolder) state_.oleAdviseHolder->SendOnClose();
    return S_OK;
}

STDMETHODIMP OleObject::GetMoniker(DWORD, DWORD, IMoniker** moniker) {
    if (moniker) *moniker = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP OleObject::GetClipboardData(DWORD, IDataObject** data) {
    if (data) *data = nullptr;
    return E_NOTIMPL;
}

// Only the verb counts; the site, parent window and rectangle passed here are ignored, and
// activation works from the shared state.
STDMETHODIMP OleObject::DoVerb(LONG verb, LPMSG, IOleClientSite*, LONG, HWND, LPCRECT) {
    switch (verb) {
    case OLEIVERB_PRIMARY:
    case OLEIVERB_INPLACEACTIVATE: {
        // The primary verb is turned into in-place activation here, so both cases pass the same
        // constant.
        HRESULT hr = InPlaceActivate(state_, OLEIVERB_INPLACEACTIVATE);
        if (SUCCEEDED(hr)) SendViewChange(state_);
        return hr;
    }
    case OLEIVERB_SHOW:
    case OLEIVERB_UIACTIVATE:
        return InPlaceActivate(state_, verb);
    case OLEIVERB_HIDE:
        UIDeactivate(state_);
        if (state_.window) ShowWindow(state_.window, SW_HIDE);
        return S_OK;
    case OLEIVERB_OPEN:
    case OLEIVERB_DISCARDUNDOSTATE:
        return S_OK;
    default:
        // OLE reserves negative numbers for its predefined verbs. An unknown -50 gives E_NOTIMPL,
        // while an unknown 5 gives OLEOBJ_S_INVALIDVERB, which is a success code.
        return verb < 0 ? E_NOTIMPL : OLEOBJ_S_INVALIDVERB;
    }
}

STDMETHODIMP OleObject::EnumVerbs(IEnumOLEVERB** verbs) {
    if (!verbs) return E_POINTER;
    return OleRegEnumVerbs(CLSID_ITunariActiveX, verbs);
}

STDMETHODIMP OleObject::GetUserClassID(CLSID* classId) {
    if (!classId) return E_POINTER;
    *classId = CLSID_ITunariActiveX;
    return S_OK;
}

STDMETHODIMP OleObject::GetUserType(DWORD form, LPOLESTR* userType) {
    if (!userType) return E_POINTER;
    return OleRegGetUserType(CLSID_ITunariActiveX, form, userType);
}

STDMETHODIMP OleObject::SetExtent(DWORD aspect, SIZEL* size) {
    if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    if (!size) return E_POINTER;
    // Stored as given, in HIMETRIC units, where 2540 make an inch.
    state_.extent = *size;
    SendViewChange(state_);
    return S_OK;
}

STDMETHODIMP OleObject::GetExtent(DWORD aspect, SIZEL* size) {
    if (aspect != DVASPECT_CONTENT) return E_FAIL;
    if (!size) return E_POINTER;
    *size = state_.extent;
    return S_OK;
}

STDMETHODIMP OleObject::Advise(IAdviseSink* sink, DWORD* cookie) {
    if (!state_.oleAdviseHolder) {
        HRESULT hr = CreateOleAdviseHolder(state_.oleAdviseHolder.Put());
        if (FAILED(hr)) return hr;
    }
    return state_.oleAdviseHolder->Advise(sink, cookie);
}

STDMETHODIMP OleObject::Unadvise(DWORD cookie) {
    // Without a holder no sink was ever registered, so no cookie can be valid.
    if (!state_.oleAdviseHolder) return OLE_E_NOCONNECTION;
    return state_.oleAdviseHolder->Unadvise(cookie);
}

STDMETHODIMP OleObject::EnumAdvise(IEnumSTATDATA** advises) {
    if (!advises) return E_POINTER;
    *advises = nullptr;
    if (!state_.oleAdviseHolder) return E_FAIL;
    return state_.oleAdviseHolder->EnumAdvise(advises);
}

STDMETHODIMP OleObject::GetMiscStatus(DWORD aspect, DWORD* status) {
    if (!status) return E_POINTER;
    return OleRegGetMiscStatus(CLSID_ITunariActiveX, aspect, status);
}
