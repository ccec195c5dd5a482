// Two figures, each as a ratio against a baseline measured in the same run:
//  1. firing one event to one connected sink (FireMsgEvent) with a playlist of 10,000 entries
//     loaded, against calling the same sink's IDispatch::Invoke directly with the same arguments;
//  2. a track change (the decoder's thread posts 1026 until the next entry's play() is
//     entered) against a bare PostMessage from another thread to a window of this thread.
// Run by hand: wine engine_bench.exe (from the build's bin folder).
#include <windows.h>
#include <oaidl.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/engine_state.h"
#include "engine/automation.h"
#include "engine/engine_client.h"
#include "engine/events.h"
#include "engine/lifecycle.h"
#include "engine/scripting.h"
#include "playback/playback.h"
#include "playlist/entries.h"
#include "playlist/store.h"
#include "tests/support/plugin_folder.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::BuiltFile;
using testing_support::PumpMessagesUntil;

LONGLONG Now() {
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return counter.QuadPart;
}

double Microseconds(LONGLONG ticks) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return 1e6 * static_cast<double>(ticks) / static_cast<double>(frequency.QuadPart);
}

// A sink that only counts: the cost measured is the delivery, not the handler.
class CountingSink : public IDispatch {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** object) override {
        if (riid == IID_IUnknown || riid == IID_IDispatch) {
            *object = static_cast<IDispatch*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++references; }
    STDMETHODIMP_(ULONG) Release() override { return --references; }
    STDMETHODIMP GetTypeInfoCount(UINT* count) override {
        *count = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
        sum += V_I4(&params->rgvarg[0]);
        return S_OK;
    }
    ULONG references = 1;
    long long sum = 0;
};

class OneSinkControl : public EngineClient {
public:
    explicit OneSinkControl(IDispatch* sink) : sink_(sink) {}
    int EventSinkSlotCount() override { return 1; }
    void CallEventSink(int, const EngineEvent& event) override { automation::CallEventSink(sink_, event); }
    void PlayThroughInterface() override { scripting::Play(this); }
    void ClearPlaylistThroughInterface() override { scripting::ClearPlaylist(); }

private:
    IDispatch* sink_;
};

void DirectInvoke(IDispatch* sink, int code) {
    VARIANT argument;
    VariantInit(&argument);
    V_VT(&argument) = VT_I4;
    V_I4(&argument) = code;
    DISPPARAMS params = {&argument, nullptr, 1, 0};
    VARIANT result;
    VariantInit(&result);
    sink->Invoke(1, IID_NULL, 1024, DISPATCH_METHOD, &params, &result, nullptr, nullptr);
    VariantClear(&result);
}

// Rounds of the two alternate, and the best round of each counts, so that neither a stray
// pause of the machine nor the order of the two decides the figure.
template <typename Baseline, typename Measured>
void BestMicrosecondsPerCall(int calls, Baseline baseline, Measured measured, double* baselineBest,
                             double* measuredBest) {
    *baselineBest = *measuredBest = 1e300;
    for (int round = 0; round < 15; ++round) {
        LONGLONG start = Now();
        for (int i = 0; i < calls; ++i) baseline(i);
        LONGLONG middle = Now();
        for (int i = 0; i < calls; ++i) measured(i);
        LONGLONG end = Now();
        *baselineBest = std::min(*baselineBest, Microseconds(middle - start) / calls);
        *measuredBest = std::min(*measuredBest, Microseconds(end - middle) / calls);
    }
}

void BenchFiring() {
    for (int i = 0; i < 10000; ++i) AppendEntry("C:\\Music\\song.mp3", "Some Artist - Some Title", 215, 1);
    CountingSink sink;
    OneSinkControl control(&sink);
    // Called through an interface pointer the compiler cannot see through, as a container's is.
    IDispatch* volatile target = &sink;
    double direct = 0, fired = 0;
    BestMicrosecondsPerCall(
        100000, [&](int i) { DirectInvoke(target, i); }, [&](int i) { FireMsgEvent(&control, i); }, &direct, &fired);
    ClearEntries();
    std::printf("event to one sink:  FireMsgEvent %.4f us, direct Invoke %.4f us, ratio %.2f (goal <= 1.2)\n",
                fired, direct, fired / direct);
    std::printf("BENCH|engine: event to one sink, 10,000 entries loaded|%.4f us|%.4f us direct Invoke|%.2fx|<= 1.2x\n",
                fired, direct, fired / direct);
}

// Track change: stamps from the decoder's thread (just before it posts) and from play().
volatile LONGLONG postedAt = 0;
std::vector<LONGLONG> trackChanges;

void StampPosting() { postedAt = Now(); }
void StampPlay(const char*) {
    if (postedAt) trackChanges.push_back(Now() - postedAt);
    postedAt = 0;
}

// Baseline: a thread of its own posts to a window of this thread, one message at a time.
volatile LONGLONG baselinePostedAt = 0;
std::vector<LONGLONG> roundTrips;
HANDLE postNext = nullptr;

LRESULT CALLBACK BaselineProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_APP) return DefWindowProcA(window, message, wParam, lParam);
    roundTrips.push_back(Now() - baselinePostedAt);
    SetEvent(postNext);
    return 0;
}

struct BaselineRun {
    HWND window;
    int count;
};

DWORD WINAPI BaselinePoster(void* parameter) {
    auto* run = static_cast<BaselineRun*>(parameter);
    for (int i = 0; i < run->count; ++i) {
        WaitForSingleObject(postNext, INFINITE);
        baselinePostedAt = Now();
        PostMessageA(run->window, WM_APP, 0, 0);
    }
    return 0;
}

double MedianMicroseconds(std::vector<LONGLONG> samples) {
    if (samples.empty()) return 0;
    std::sort(samples.begin(), samples.end());
    return Microseconds(samples[samples.size() / 2]);
}

double BenchBaselineRoundTrip(int count) {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = BaselineProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "EngineBenchBaseline";
    RegisterClassA(&windowClass);
    HWND window = CreateWindowExA(0, "EngineBenchBaseline", nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    postNext = CreateEventA(nullptr, FALSE, TRUE, nullptr);
    BaselineRun run{window, count};
    HANDLE poster = CreateThread(nullptr, 0, BaselinePoster, &run, 0, nullptr);
    PumpMessagesUntil([&] { return static_cast<int>(roundTrips.size()) >= count; }, 60000);
    WaitForSingleObject(poster, INFINITE);
    CloseHandle(poster);
    CloseHandle(postNext);
    DestroyWindow(window);
    return MedianMicroseconds(roundTrips);
}

double decoderStopMicroseconds = 0; // per track change, spent in the test decoder's stop()

double BenchTrackChanges(int count) {
    testing_support::TempDir dir;
    dir.MakeDir("Plugins");
    testing_support::CopyFileTo(BuiltFile("engine_test_anchor.dll"), dir / "ctl.dll");
    testing_support::CopyFileTo(BuiltFile("tunari_test_decoder.dll"), dir / "Plugins\\IN_ENGTEST.DLL");
    const testing_support::LoadedModule controlModule(dir / "ctl.dll");
    const testing_support::LoadedModule decoderModule(dir / "Plugins\\IN_ENGTEST.DLL");
    TestDecoderState* decoder =
        testing_support::ExportedPointer<TestDecoderState>(decoderModule.Handle(), TEST_DECODER_STATE_EXPORT);
    PlayTrackFiles(decoder);
    decoder->quiet = 1;
    gModuleInstance = controlModule.Handle();

    CountingSink sink;
    OneSinkControl control(&sink);
    Initialize(&control);
    std::string track = dir / "track.etd";
    testing_support::WriteFile(track, "title=Track\nendms=0");
    for (int i = 0; i <= count; ++i) AddEntryByName(track.c_str());
    decoder->onTrackEndPosting = StampPosting;
    decoder->onPlay = StampPlay;

    scripting::Play(&control);
    PumpMessagesUntil([&] { return static_cast<int>(trackChanges.size()) >= count && gEngine.playing == 0; },
                      120000);
    decoderStopMicroseconds = Microseconds(decoder->stopTicks) / count;

    decoder->onTrackEndPosting = nullptr;
    decoder->onPlay = nullptr;
    Deinitialize(&control);
    ShutdownEngineForUnload();
    return MedianMicroseconds(trackChanges); // the modules are freed after the engine let go of them
}

// What every start must ask of the platform: the file-open check and the priority class,
// set once by the stop of the ended entry and once by the start of the next.
double PlatformCallsPerStart(int count) {
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, sizeof self);
    LONGLONG start = Now();
    for (int i = 0; i < count; ++i) {
        HANDLE file = CreateFileA(self, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_SEQUENTIAL_SCAN | FILE_ATTRIBUTE_NORMAL, nullptr);
        CloseHandle(file);
        SetPriorityClass(GetCurrentProcess(), NORMAL_PRIORITY_CLASS);
        SetPriorityClass(GetCurrentProcess(), NORMAL_PRIORITY_CLASS);
    }
    return Microseconds(Now() - start) / count;
}

} // namespace

int main() {
    BenchFiring();
    constexpr int kChanges = 1000;
    const double baseline = BenchBaselineRoundTrip(kChanges);
    double change = 0;
    try {
        change = BenchTrackChanges(kChanges);
    } catch (const std::runtime_error& error) {
        std::printf("track changes not measured: %s\n", error.what());
    }
    std::printf("track change:       1026 to next play() %.1f us, bare PostMessage %.1f us, ratio %.2f "
                "(medians of %d)\n",
                change, baseline, baseline > 0 ? change / baseline : 0.0, kChanges);
    std::printf("BENCH|engine: track change, 1026 to next play()|%.1f us|%.1f us PostMessage round trip|%.2fx|<= 5x\n",
                change, baseline, baseline > 0 ? change / baseline : 0.0);
    std::printf("  of which the test decoder's stop() (waiting for its thread) %.1f us on average, and the file-open\n"
                "  check and two priority-class calls every start makes %.1f us\n",
                decoderStopMicroseconds, PlatformCallsPerStart(kChanges));
    return 0;
}
