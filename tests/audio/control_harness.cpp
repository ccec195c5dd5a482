/*
 * Drives the registered TunariX control through COM, as a container would, and records the event
 * codes it fires. Constructing a ControlSession creates the control, connects an EventSink to it
 * and only then initialises it; the destructor stops the control before disconnecting the sink.
 * Waiting for the end pumps messages while codes gather in the sink's vector, the same one that
 * tests read through Events().
 */
#include "tests/audio/control_harness.h"

#include <stdexcept>

namespace audio_test {

class EventSink : public IDispatch {
public:
    virtual ~EventSink() = default;
    std::vector<long> events;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        // Advise asks the sink for the event interface itself, so its id must be accepted along
        // with the two base ones; all three share one vtable.
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == DIID__ITunariXEvents) {
            *object = this;
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&references_); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The count is kept in a local because references_ no longer exists after delete this.
        LONG left = InterlockedDecrement(&references_);
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT *count) override
    {
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS *params, VARIANT *, EXCEPINFO *,
                                     UINT *) override
    {
        // TunariMsgEvent(code) only; statuses are not what these tests look at.
        if (id == 1 && params && params->cArgs == 1) {
            VARIANT code;
            VariantInit(&code);
            // The code is accepted in any type that converts to a long: a VT_I2 holding 5 is
            // stored as 5. An argument that does not convert is dropped, and the call still
            // succeeds.
            if (SUCCEEDED(VariantChangeType(&code, &params->rgvarg[0], 0, VT_I4)))
                events.push_back(code.lVal);
        }
        return S_OK;
    }

private:
    // Starts at 1 for the session that creates the sink; its destructor gives that reference back.
    LONG references_ = 1;
};

ControlSession::ControlSession()
{
    CoInitialize(nullptr);
    CLSID clsid;
    if (FAILED(CLSIDFromProgID(L"TunariX.ITunariActiveX", &clsid)) ||
        FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_ITunariX,
                                reinterpret_cast<void **>(&control_))))
        throw std::runtime_error("TunariX.ITunariActiveX is not registered in this prefix");
    IConnectionPointContainer *container = nullptr;
    sink_ = new EventSink;
    if (FAILED(control_->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void **>(&container))))
        throw std::runtime_error("no connection points");
    HRESULT found = container->FindConnectionPoint(DIID__ITunariXEvents, &point_);
    container->Release();
    if (FAILED(found) || FAILED(point_->Advise(sink_, &cookie_)))
        throw std::runtime_error("cannot connect the event sink");
    // Comes after Advise so that events fired during initialisation are recorded too.
    if (FAILED(control_->Initialize()))
        throw std::runtime_error("Initialize failed");
}

ControlSession::~ControlSession()
{
    if (control_) {
        control_->Stop();
        control_->Deinitialize();
    }
    if (point_) {
        point_->Unadvise(cookie_);
        point_->Release();
    }
    if (sink_)
        sink_->Release();
    if (control_)
        control_->Release();
    CoUninitialize();
}

void ControlSession::Append(const std::string &path)
{
    // Passing -1 counts the terminator: "a.wav" gives 6. SysAllocString stops at that NUL, so the
    // BSTR holds 5 characters.
    int length = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, &wide[0], length);
    BSTR name = SysAllocString(wide.c_str());
    control_->AppendFileToPlaylist(name);
    SysFreeString(name);
}

long ControlSession::StatusNow() const
{
    // Preset to -1 so that a failed call is not mistaken for status 0.
    long status = -1;
    control_->get_Status(&status);
    return status;
}

bool ControlSession::WaitForEnd(DWORD timeoutMs)
{
    return testing_support::PumpMessagesUntil(
        [this] {
            const std::vector<long> &events = sink_->events;
            // The 5 must be the latest code: if another entry then starts with a 4, the wait goes
            // on.
            return !events.empty() && events.back() == 5 && StatusNow() == 0;
        },
        timeoutMs);
}

bool ControlSession::PlayToEnd(DWORD timeoutMs)
{
    control_->Play();
    return WaitForEnd(timeoutMs);
}

// Must stay a reference: callers take begin() and end() from separate calls, and copies would give
// iterators into two different vectors.
const std::vector<long> &ControlSession::Events() const { return sink_->events; }

} // namespace audio_test
