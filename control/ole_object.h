// IOleObject: the container's site, verbs, extent, advise sinks; misc status, user type and
// verbs as registered for the class id.
#pragma once

#include "control/control_state.h"

// One interface base of the control, with IUnknown left to the derived class.
class OleObject : public IOleObject {
public:
    explicit OleObject(ControlState& state) : state_(state) {}

    STDMETHODIMP SetClientSite(IOleClientSite* site) override;
    STDMETHODIMP GetClientSite(IOleClientSite** site) override;
    // The names are accepted and dropped, so the container sees success although nothing is
    // stored.
    STDMETHODIMP SetHostNames(LPCOLESTR, LPCOLESTR) override { return S_OK; }
    STDMETHODIMP Close(DWORD saveOption) override;
    // Monikers are refused both ways: none can be set, and GetMoniker hands out null.
    STDMETHODIMP SetMoniker(DWORD, IMoniker*) override { return E_NOTIMPL; }
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker** moniker) override;
    STDMETHODIMP InitFromData(IDataObject*, BOOL, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetClipboardData(DWORD, IDataObject** data) override;
    STDMETHODIMP DoVerb(LONG verb, LPMSG, IOleClientSite*, LONG, HWND, LPCRECT) override;
    STDMETHODIMP EnumVerbs(IEnumOLEVERB** verbs) override;
    // There is nothing to refresh, so success is reported at once.
    STDMETHODIMP Update() override { return S_OK; }
    // S_OK means up to date; S_FALSE would tell the container to call Update.
    STDMETHODIMP IsUpToDate() override { return S_OK; }
    STDMETHODIMP GetUserClassID(CLSID* classId) override;
    STDMETHODIMP GetUserType(DWORD form, LPOLESTR* userType) override;
    STDMETHODIMP SetExtent(DWORD aspect, SIZEL* size) override;
    STDMETHODIMP GetExtent(DWORD aspect, SIZEL* size) override;
    STDMETHODIMP Advise(IAdviseSink* sink, DWORD* cookie) override;
    STDMETHODIMP Unadvise(DWORD cookie) override;
    STDMETHODIMP EnumAdvise(IEnumSTATDATA** advises) override;
    STDMETHODIMP GetMiscStatus(DWORD aspect, DWORD* status) override;
    STDMETHODIMP SetColorScheme(LOGPALETTE*) override { return E_NOTIMPL; }

protected:
    // Protected and not virtual, so a holder of this interface ends its use through Release, not
    // delete.
    ~OleObject() = default;

private:
    // Shared with the other interface bases, so a site or extent set here is what they see.
    ControlState& state_;
};
