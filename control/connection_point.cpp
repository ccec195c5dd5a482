#include "control/connection_point.h"

#include "control/com_enumerator.h"

namespace {

// A sink's cookie is its pointer value: in 64-bit code the low half of it.
DWORD CookieOf(IUnknown* sink) { return static_cast<DWORD>(reinterpret_cast<UINT_PTR>(sink)); }

} // namespace

ConnectionPoint::~ConnectionPoint() { DisconnectAll(); }

STDMETHODIMP ConnectionPoint::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IConnectionPoint)) {
        *out = static_cast<IConnectionPoint*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP ConnectionPoint::GetConnectionInterface(IID* iid) {
    if (!iid) return E_POINTER;
    *iid = iid_;
    return S_OK;
}

STDMETHODIMP ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** container) {
    return CopyOut(&container_, container);
}

STDMETHODIMP ConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) {
    if (!cookie) return E_POINTER;
    *cookie = 0;
    if (!sink) return E_POINTER;
    IUnknown* connected = nullptr;
    if (FAILED(sink->QueryInterface(iid_, reinterpret_cast<void**>(&connected)))) return CONNECT_E_CANNOTCONNECT;
    // Two sinks whose 64-bit pointers share the low half would share a cookie, and Unadvise
    // could not tell which of them to let go.
    for (IUnknown* other : slots_) {
        if (other && other != connected && CookieOf(other) == CookieOf(connected)) {
            connected->Release();
            return CONNECT_E_ADVISELIMIT;
        }
    }
    auto slot = slots_.begin();
    while (slot != slots_.end() && *slot) ++slot;
    if (slot == slots_.end()) {
        slots_.push_back(connected);
    } else {
        *slot = connected;
    }
    *cookie = CookieOf(connected);
    return S_OK;
}

STDMETHODIMP ConnectionPoint::Unadvise(DWORD cookie) {
    for (IUnknown*& slot : slots_) {
        if (slot && CookieOf(slot) == cookie) {
            IUnknown* sink = slot;
            slot = nullptr;
            sink->Release();
            return S_OK;
        }
    }
    return CONNECT_E_NOCONNECTION;
}

STDMETHODIMP ConnectionPoint::EnumConnections(IEnumConnections** connections) {
    if (!connections) return E_POINTER;
    *connections = nullptr;
    std::vector<CONNECTDATA> items;
    for (IUnknown* sink : slots_) {
        if (sink) items.push_back({sink, CookieOf(sink)});
    }
    return ConnectionEnumerator::Create(this, items, 0, connections);
}

IUnknown* ConnectionPoint::SinkAt(int slot) const {
    // The range is checked on each call, so an index held from before DisconnectAll yields null.
    if (slot < 0 || slot >= SlotCount()) return nullptr;
    return slots_[slot];
}

void ConnectionPoint::DisconnectAll() {
    std::vector<IUnknown*> sinks;
    // Taking the list away first means a call made back during a Release finds no slots and cannot
    // disturb this loop.
    sinks.swap(slots_);
    for (IUnknown* sink : sinks) {
        if (sink) sink->Release();
    }
}
