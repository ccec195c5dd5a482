/*
 * Carries out a container's one-call activation. QuickActivate reaches the control's own
 * interfaces through the identity in the shared state, gives them the site and the sinks, then
 * fills the container's result structure with status bits and connection cookies. The content
 * extent is read and written directly in that same shared state.
 */
#include "control/quick_activation.h"

#include <cstddef>

#include "control/TunariX.h"

namespace {

DWORD AdviseOn(IUnknown* identity, REFIID point, IUnknown* sink) {
    if (!sink) return 0;
    ComPtr<IConnectionPointContainer> container;
    ComPtr<IConnectionPoint> connectionPoint;
    // Zero means no connection: it is what the container gets for a missing sink or a connection
    // point that was not found.
    DWORD cookie = 0;
    if (SUCCEEDED(identity->QueryInterface(IID_IConnectionPointContainer, container.PutVoid())) &&
        SUCCEEDED(container->FindConnectionPoint(point, connectionPoint.Put()))) {
        connectionPoint->Advise(sink, &cookie);
    }
    return cookie;
}

} // namespace

STDMETHODIMP QuickActivation::QuickActivate(QACONTAINER* container, QACONTROL* control) {
    if (!container || !control) return E_POINTER;
    // The container's structure may end just before pServiceProvider, since no field from there on
    // is read. The result structure must have its full size.
    if (container->cbSize < offsetof(QACONTAINER, pServiceProvider) || control->cbSize < sizeof(QACONTROL)) {
        return E_INVALIDARG;
    }
    ComPtr<IOleObject> oleObject;
    ComPtr<IViewObject> viewObject;
    state_.identity->QueryInterface(IID_IOleObject, oleObject.PutVoid());
    state_.identity->QueryInterface(IID_IViewObject, viewObject.PutVoid());
    oleObject->SetClientSite(container->pClientSite);
    if (container->pAdviseSink) viewObject->SetAdvise(DVASPECT_CONTENT, 0, container->pAdviseSink);

    DWORD miscStatus = 0;
    oleObject->GetMiscStatus(DVASPECT_CONTENT, &miscStatus);
    control->cbSize = sizeof(QACONTROL);
    control->dwMiscStatus = miscStatus;
    control->dwViewStatus = kViewStatus;
    control->dwPropNotifyCookie = AdviseOn(state_.identity, IID_IPropertyNotifySink, container->pPropertyNotifySink);
    control->dwEventCookie = AdviseOn(state_.identity, DIID__ITunariXEvents, container->pUnkEventSink);
    control->dwPointerActivationPolicy = 0;
    return S_OK;
}

STDMETHODIMP QuickActivation::SetContentExtent(LPSIZEL size) {
    if (!size) return E_POINTER;
    state_.extent = *size;
    return S_OK;
}

STDMETHODIMP QuickActivation::GetContentExtent(LPSIZEL size) {
    if (!size) return E_POINTER;
    *size = state_.extent;
    return S_OK;
}
