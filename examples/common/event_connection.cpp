/*
 * Finds an object's default event interface and manages the subscription of a sink to it. Connect
 * runs FindPoint, obtains a sink for the interface id found, then runs Advise; point_, sink_ and
 * cookie_ carry the connection between these steps. DefaultSourceInfo stands apart and yields the
 * interface's type information instead of its id.
 */
#include "examples/common/event_connection.h"

HRESULT DefaultSourceInfo(IUnknown* object, ITypeInfo** events) {
    *events = nullptr;
    IProvideClassInfo* provider = nullptr;
    HRESULT hr = object->QueryInterface(IID_IProvideClassInfo, reinterpret_cast<void**>(&provider));
    if (FAILED(hr)) return hr;
    ITypeInfo* coclass = nullptr;
    hr = provider->GetClassInfo(&coclass);
    provider->Release();
    if (FAILED(hr)) return hr;
    TYPEATTR* attributes = nullptr;
    hr = coclass->GetTypeAttr(&attributes);
    if (SUCCEEDED(hr)) {
        // E_NOINTERFACE doubles as "not found yet": it keeps the loop going, and it is the answer
        // when no interface carries both the default and the source flag.
        hr = E_NOINTERFACE;
        for (UINT i = 0; i < attributes->cImplTypes && hr == E_NOINTERFACE; ++i) {
            INT flags = 0;
            HREFTYPE reference = 0;
            if (FAILED(coclass->GetImplTypeFlags(i, &flags))) continue;
            if ((flags & (IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE)) !=
                (IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE))
                continue;
            hr = coclass->GetRefTypeOfImplType(i, &reference);
            if (SUCCEEDED(hr)) hr = coclass->GetRefTypeInfo(reference, events);
        }
        coclass->ReleaseTypeAttr(attributes);
    }
    coclass->Release();
    return hr;
}

HRESULT EventConnection::FindPoint(IUnknown* object, IID& eventsIid) {
    // Ends an earlier connection first, since point_ is about to be overwritten.
    Disconnect();
    IProvideClassInfo2* classInfo = nullptr;
    HRESULT hr = object->QueryInterface(IID_IProvideClassInfo2, reinterpret_cast<void**>(&classInfo));
    if (FAILED(hr)) return hr;
    hr = classInfo->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &eventsIid);
    classInfo->Release();
    if (FAILED(hr)) return hr;

    IConnectionPointContainer* container = nullptr;
    hr = object->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
    if (FAILED(hr)) return hr;
    hr = container->FindConnectionPoint(eventsIid, &point_);
    container->Release();
    if (FAILED(hr)) point_ = nullptr;
    return hr;
}

HRESULT EventConnection::Advise() {
    HRESULT hr = point_->Advise(sink_, &cookie_);
    if (FAILED(hr)) Disconnect();
    return hr;
}

// Undoes as much as was set up, so it also cleans up after a failed Advise: cookie_ is then 0 and
// Unadvise is skipped, while the point and sink are still released. Resetting the members makes a
// second call harmless.
void EventConnection::Disconnect() {
    if (point_ && cookie_) point_->Unadvise(cookie_);
    if (point_) point_->Release();
    if (sink_) sink_->Release();
    point_ = nullptr;
    sink_ = nullptr;
    cookie_ = 0;
}
