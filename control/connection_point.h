// One connection point of a control: its sinks in a list of slots. The cookie of an advise
// is the sink's pointer value; unadvising empties the slot (the list is never compacted)
// and a new sink takes the first empty slot, so delivery order is slot order.
#pragma once

#include <ocidl.h>
#include <olectl.h>

#include <vector>

class ConnectionPoint final : public IConnectionPoint {
public:
    ConnectionPoint(IConnectionPointContainer& container, REFIID iid) : container_(container), iid_(iid) {}
    ~ConnectionPoint();
    ConnectionPoint(const ConnectionPoint&) = delete;
    ConnectionPoint& operator=(const ConnectionPoint&) = delete;

    // The point's lifetime is its container's.
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override { return container_.AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return container_.Release(); }

    STDMETHODIMP GetConnectionInterface(IID* iid) override;
    STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer** container) override;
    STDMETHODIMP Advise(IUnknown* sink, DWORD* cookie) override;
    STDMETHODIMP Unadvise(DWORD cookie) override;
    STDMETHODIMP EnumConnections(IEnumConnections** connections) override;

    REFIID Iid() const { return iid_; }
    int SlotCount() const { return static_cast<int>(slots_.size()); }
    // The sink in a slot (queried for the point's interface), borrowed; null when empty.
    IUnknown* SinkAt(int slot) const;
    void DisconnectAll();

private:
    IConnectionPointContainer& container_;
    const IID iid_;
    std::vector<IUnknown*> slots_;
};
