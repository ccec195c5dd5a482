// The container's side of _ITunariXEvents: an IDispatch of our own, connected to the
// control's connection point, that records the events as they arrive.
#pragma once

#include <windows.h>
#include <ole2.h>
#include <ocidl.h>

#include <deque>

struct PlayerEvent {
    bool isStatus;  // TunariStatus(code, value) rather than TunariMsgEvent(code)
    long code;
    long value;
};

class EventSink : public IDispatch {
public:
    explicit EventSink(const IID& eventsIid) : eventsIid_(eventsIid) {}

    // Events received and not yet taken, oldest first.
    bool Take(PlayerEvent& event);

    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override { return ++references_; }
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP GetTypeInfoCount(UINT* count) override;
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) override;
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override;
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO*, UINT*) override;

private:
    virtual ~EventSink() = default;
    IID eventsIid_;
    ULONG references_ = 1;
    std::deque<PlayerEvent> events_;
};

// Connects a sink to the object's default source interface (found through
// IProvideClassInfo2, as a container does) and disconnects it again when destroyed.
class EventConnection {
public:
    EventConnection() = default;
    ~EventConnection() { Disconnect(); }
    EventConnection(const EventConnection&) = delete;
    EventConnection& operator=(const EventConnection&) = delete;

    HRESULT Connect(IUnknown* object);
    void Disconnect();
    EventSink* Sink() const { return sink_; }

private:
    IConnectionPoint* point_ = nullptr;
    EventSink* sink_ = nullptr;
    DWORD cookie_ = 0;
};
