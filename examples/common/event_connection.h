// A container's connection to an object's events: the default source interface is found
// through IProvideClassInfo (as a browser or a form does), a sink of the container's own is
// advised to its connection point, and unadvised again when the connection is destroyed.
#pragma once

#include <windows.h>
#include <ole2.h>
#include <ocidl.h>

// The type information of the object's default source interface (the caller releases it).
HRESULT DefaultSourceInfo(IUnknown* object, ITypeInfo** events);

class EventConnection {
public:
    EventConnection() = default;
    ~EventConnection() { Disconnect(); }
    EventConnection(const EventConnection&) = delete;
    EventConnection& operator=(const EventConnection&) = delete;

    // The interface id the sink must answer to is the default source's: sinkFor() gets it
    // and returns the sink to advise (a new reference, released on Disconnect).
    template <typename MakeSink>
    HRESULT Connect(IUnknown* object, MakeSink sinkFor) {
        IID eventsIid;
        HRESULT hr = FindPoint(object, eventsIid);
        if (FAILED(hr)) return hr;
        sink_ = sinkFor(eventsIid);
        return Advise();
    }
    void Disconnect();
    IDispatch* Sink() const { return sink_; }

private:
    HRESULT FindPoint(IUnknown* object, IID& eventsIid);
    HRESULT Advise();
    IConnectionPoint* point_ = nullptr;
    IDispatch* sink_ = nullptr;
    DWORD cookie_ = 0;
};
