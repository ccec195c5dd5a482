/*
 * Carries events from the engine to the tests and sets up the installation the tests run in. A
 * fired event passes through TestControl to a slot of its connection point and on to
 * RecordingSink::Invoke, which logs it and then runs the test's handler. SetUp must load the
 * copied modules and set gModuleInstance before Init is called, and TearDown shuts the engine down
 * before it frees them. Because some events arrive through posted messages, Settle and
 * WaitForEvents pump the thread's queue until the log shows what a test needs.
 */
#include "tests/engine/engine_fixture.h"

#include <olectl.h>

#include <cstdint>

#include "core/engine_state.h"
#include "engine/automation.h"
#include "engine/events.h"
#include "engine/lifecycle.h"
#include "engine/scripting.h"
#include "playlist/entries.h"
#include "playlist/store.h"

namespace engine_testing {

using testing_support::BuiltFile;
using testing_support::CopyFileTo;
using testing_support::PumpMessagesUntil;

std::ostream& operator<<(std::ostream& out, const Event& event) {
    if (event.dispid == 1) return out << "Msg(" << event.code << ")";
    return out << "Status(" << event.code << ", " << event.value << ")";
}

STDMETHODIMP RecordingSink::Invoke(DISPID dispid, REFIID riid, LCID locale, WORD flags, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO* exception, UINT* argError) {
    // A call with an unexpected argument count is still logged, with code and value left at 0.
    Event event{static_cast<int>(dispid), 0, 0};
    const UINT expectedArgs = dispid == 2 ? 2 : 1;
    if (params && params->cArgs == expectedArgs) {
        // Dispatch arguments lie last first.
        event.code = V_I4(&params->rgvarg[expectedArgs - 1]);
        // For Status(7, 99), rgvarg[1] holds 7 and rgvarg[0] holds 99.
        if (dispid == 2) event.value = V_I4(&params->rgvarg[0]);
    }
    const HRESULT answer =
        testing_support::RecordingSink::Invoke(dispid, riid, locale, flags, params, result, exception, argError);
    // Logged before the handler runs, so events caused by a handler's calls back into the engine
    // land after this one.
    log_->push_back(event);
    if (handler) handler(event);
    return answer;
}

TestConnectionPoint::~TestConnectionPoint() {
    for (IDispatch* sink : slots) {
        if (sink) sink->Release();
    }
}

// No reference is counted here: AddRef and Release return constants, and the object lives as long
// as its control.
STDMETHODIMP TestConnectionPoint::QueryInterface(REFIID riid, void** object) {
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IConnectionPoint) {
        *object = static_cast<IConnectionPoint*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP TestConnectionPoint::GetConnectionInterface(IID* iid) {
    if (!iid) return E_POINTER;
    *iid = IID_IDispatch;
    return S_OK;
}

STDMETHODIMP TestConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) {
    if (!sink || !cookie) return E_POINTER;
    *cookie = 0;
    IDispatch* dispatch = nullptr;
    // The reference gained here belongs to the slot until Unadvise or the destructor releases it.
    if (FAILED(sink->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)))) {
        return CONNECT_E_CANNOTCONNECT;
    }
    *cookie = static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(dispatch));
    // With slots {A, null, C} a new sink takes index 1 and the size stays 3.
    for (IDispatch*& slot : slots) {
        if (!slot) {
            slot = dispatch;
            return S_OK;
        }
    }
    slots.push_back(dispatch);
    return S_OK;
}

STDMETHODIMP TestConnectionPoint::Unadvise(DWORD cookie) {
    for (IDispatch*& slot : slots) {
        if (slot && static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(slot)) == cookie) {
            IDispatch* sink = slot;
            // Emptied, not erased, so the other sinks keep their indices; cleared before Release
            // so a call back in finds the slot vacant.
            slot = nullptr;
            sink->Release();
            return S_OK;
        }
    }
    return CONNECT_E_NOCONNECTION;
}

int TestControl::EventSinkSlotCount() {
    // The object still exists when destroyed is set, so a late use can be counted instead of
    // crashing.
    if (destroyed) ++readsAfterDestroyed;
    return static_cast<int>(point.slots.size());
}

void TestControl::CallEventSink(int slot, const EngineEvent& event) {
    if (destroyed) ++readsAfterDestroyed;
    if (slot < 0 || slot >= static_cast<int>(point.slots.size())) return;
    automation::CallEventSink(point.slots[slot], event);
}

void TestControl::PlayThroughInterface() { scripting::Play(this); }

void TestControl::ClearPlaylistThroughInterface() {
    ++clearCalls;
    scripting::ClearPlaylist();
}

namespace {

bool sentinelSeen = false;

LRESULT CALLBACK SentinelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_APP) {
        sentinelSeen = true;
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

HWND SentinelWindow() {
    // Created once, on the first call; a window's messages are dispatched only by the thread that
    // created it.
    static HWND window = [] {
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = SentinelProc;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "EngineTestSentinel";
        RegisterClassA(&windowClass);
        return CreateWindowExA(0, "EngineTestSentinel", nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
    }();
    return window;
}

// Posted messages of one thread are dispatched in the order they were posted.
void DispatchPostedSoFar() {
    sentinelSeen = false;
    PostMessageA(SentinelWindow(), WM_APP, 0, 0);
    PumpMessagesUntil([] { return sentinelSeen; });
}

} // namespace

// If a round takes the log from 3 to 8 events, another follows; a round from 8 to 8 returns. It
// does not wait for a track end that has yet to be posted.
void Settle(const Events& log) {
    for (;;) {
        const size_t before = log.size();
        DispatchPostedSoFar();
        if (log.size() == before) return;
    }
}

void EngineFixture::SetUp() {
    dir.MakeDir("Plugins");
    CopyFileTo(BuiltFile("engine_test_anchor.dll"), dir / "ctl.dll");
    CopyFileTo(BuiltFile("tunari_test_decoder.dll"), dir / kDecoderPath);
    controlModule = LoadLibraryA((dir / "ctl.dll").c_str());
    ASSERT_NE(controlModule, nullptr);
    gModuleInstance = controlModule;
    // Held by the test too, so the decoder's counters outlive Deinitialize.
    decoderModule = LoadLibraryA((dir / kDecoderPath).c_str());
    ASSERT_NE(decoderModule, nullptr);
    // Points into the decoder module, so it is valid only while decoderModule is held.
    decoder = testing_support::ExportedPointer<TestDecoderState>(decoderModule, TEST_DECODER_STATE_EXPORT);
    PlayTrackFiles(decoder);
    Connect(control, sink);
}

// The window and its class go while the control module is still loaded. A test that calls
// Deinitialize itself resets initialized, so it is not repeated here.
void EngineFixture::TearDown() {
    if (initialized) Deinitialize(&control);
    ShutdownEngineForUnload();
    ClearEntries();
    if (decoderModule) FreeLibrary(decoderModule);
    gModuleInstance = nullptr;
    if (controlModule) FreeLibrary(controlModule);
}

void EngineFixture::Init() {
    ASSERT_EQ(Initialize(&control), S_OK);
    initialized = true;
    // Initialize fires Msg(1); tests start from an empty log.
    log.clear();
}

std::string EngineFixture::Track(const std::string& name, const std::string& content) {
    std::string path = dir / name;
    testing_support::WriteFile(path, content);
    return path;
}

void EngineFixture::AddTracks(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) AddEntryByName(path.c_str());
}

// The cookie is dropped, so the connection lasts as long as target and recorder must outlive it.
void EngineFixture::Connect(TestControl& target, RecordingSink& recorder) {
    DWORD cookie = 0;
    ASSERT_EQ(target.point.Advise(&recorder, &cookie), S_OK);
}

bool EngineFixture::WaitForEvents(size_t count) {
    // At least, not exactly: one dispatched message can fire several events.
    return PumpMessagesUntil([&] { return log.size() >= count; });
}

} // namespace engine_testing
