#include "examples/player/event_sink.h"

#include "examples/player/late_bound.h"

bool EventSink::Take(PlayerEvent& event) {
    if (events_.empty()) return false;
    event = events_.front();
    events_.pop_front();
    return true;
}

STDMETHODIMP EventSink::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, eventsIid_)) {
        *object = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) EventSink::Release() {
    ULONG left = --references_;
    if (left == 0) delete this;
    return left;
}

STDMETHODIMP EventSink::GetTypeInfoCount(UINT* count) {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
}

STDMETHODIMP EventSink::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
    if (info) *info = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP EventSink::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) {
    return E_NOTIMPL;
}

// dispid 1: TunariMsgEvent(msgId); dispid 2: TunariStatus(msgId, comp), arguments last first.
STDMETHODIMP EventSink::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params,
                               VARIANT* result, EXCEPINFO*, UINT*) {
    if (result) VariantInit(result);
    if (!params) return E_INVALIDARG;
    if (id == 1 && params->cArgs == 1) {
        events_.push_back({false, VariantToLong(params->rgvarg[0]), 0});
        return S_OK;
    }
    if (id == 2 && params->cArgs == 2) {
        events_.push_back({true, VariantToLong(params->rgvarg[1]), VariantToLong(params->rgvarg[0])});
        return S_OK;
    }
    return DISP_E_MEMBERNOTFOUND;
}

HRESULT EventConnection::Connect(IUnknown* object) {
    Disconnect();
    IProvideClassInfo2* classInfo = nullptr;
    HRESULT hr = object->QueryInterface(IID_IProvideClassInfo2, reinterpret_cast<void**>(&classInfo));
    if (FAILED(hr)) return hr;
    IID eventsIid;
    hr = classInfo->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &eventsIid);
    classInfo->Release();
    if (FAILED(hr)) return hr;

    IConnectionPointContainer* container = nullptr;
    hr = object->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
    if (FAILED(hr)) return hr;
    hr = container->FindConnectionPoint(eventsIid, &point_);
    container->Release();
    if (FAILED(hr)) {
        point_ = nullptr;
        return hr;
    }
    sink_ = new EventSink(eventsIid);
    hr = point_->Advise(sink_, &cookie_);
    if (FAILED(hr)) Disconnect();
    return hr;
}

void EventConnection::Disconnect() {
    if (point_ && cookie_) point_->Unadvise(cookie_);
    if (point_) point_->Release();
    if (sink_) sink_->Release();
    point_ = nullptr;
    sink_ = nullptr;
    cookie_ = 0;
}
