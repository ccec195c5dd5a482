// What the engine tests share: a small control with a real connection point and recording
// IDispatch sinks, the scripting surface's call sequences, and a fixture that lays out an
// installation (control file + the test decoder as Plugins\IN_ENGTEST.DLL, playing track
// files) in a temporary folder.
#pragma once

#include <ocidl.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/engine_client.h"
#include "engine/scripting.h"
#include "tests/support/com_test_support.h"
#include "tests/support/plugin_folder.h"
#include "tests/support/test_support.h"

namespace engine_testing {

// One delivered event: TunariMsgEvent(code) or TunariStatus(code, value).
struct Event {
    int dispid;
    int code;
    int value;
    bool operator==(const Event& other) const {
        return dispid == other.dispid && code == other.code && (dispid == 1 || value == other.value);
    }
};
inline Event Msg(int code) { return {1, code, 0}; }
inline Event Status(int code, int value) { return {2, code, value}; }
std::ostream& operator<<(std::ostream& out, const Event& event);
using Events = std::vector<Event>;

// The tests' event sink (tests/support), each event also written into a log in the form
// above, and a handler that is given it in that form.
class RecordingSink : public testing_support::RecordingSink {
public:
    explicit RecordingSink(Events* log) : log_(log) {}

    // Runs inside Invoke, after the event was logged.
    std::function<void(const Event&)> handler;

    STDMETHODIMP Invoke(DISPID dispid, REFIID riid, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO* exception, UINT* argError) override;

private:
    Events* log_;
};

// The connection point of _ITunariXEvents, as a control keeps it: slots of sinks, a cookie
// that is the sink's pointer, and an emptied slot reused by the next connection.
class TestConnectionPoint : public IConnectionPoint {
public:
    ~TestConnectionPoint();
    STDMETHODIMP QueryInterface(REFIID riid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP GetConnectionInterface(IID* iid) override;
    STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer**) override { return E_NOTIMPL; }
    STDMETHODIMP Advise(IUnknown* sink, DWORD* cookie) override;
    STDMETHODIMP Unadvise(DWORD cookie) override;
    STDMETHODIMP EnumConnections(IEnumConnections**) override { return E_NOTIMPL; }

    std::vector<IDispatch*> slots;
};

// A control as the engine sees it; its Play and ClearPlaylist are the scripting members.
class TestControl : public EngineClient {
public:
    ~TestControl() { EngineForgetClient(this); }
    int EventSinkSlotCount() override;
    void CallEventSink(int slot, const EngineEvent& event) override;
    void PlayThroughInterface() override;
    void ClearPlaylistThroughInterface() override;

    TestConnectionPoint point;
    // Once set, reading the sink list is a use of a control that is gone.
    bool destroyed = false;
    int readsAfterDestroyed = 0;
    int clearCalls = 0;
};

// Dispatches every message posted so far on this thread, and whatever those post in turn,
// until a round brings no new event into log.
void Settle(const Events& log);

class EngineFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes a track file (content as test_modules.h describes) and returns its path.
    std::string Track(const std::string& name, const std::string& content);
    // Initialize on the fixture's control, the log cleared afterwards.
    void Init();
    // Appends the names as AppendFileToPlaylist does (titles asked of the decoder).
    void AddTracks(const std::vector<std::string>& paths);
    void Connect(TestControl& control, RecordingSink& sink);
    // The scripting member Play, on the fixture's control.
    void Play() { scripting::Play(&control); }
    // Pumps messages until the log holds at least count events; true when it does.
    bool WaitForEvents(size_t count);

    // The test decoder's copy, below dir.
    static constexpr char kDecoderPath[] = "Plugins\\IN_ENGTEST.DLL";

    testing_support::TempDir dir;
    HMODULE controlModule = nullptr;
    HMODULE decoderModule = nullptr;
    TestDecoderState* decoder = nullptr;
    Events log;
    RecordingSink sink{&log}; // outlives the control, whose connection point holds it
    TestControl control;
    bool initialized = false;
};

} // namespace engine_testing
