// Two figures, each as a ratio against a baseline measured in the same run:
//  1. firing one event to one connected sink (FireMsgEvent) with a playlist of 10,000 entries
//     loaded, against calling the same sink's IDispatch::Invoke directly with the same arguments
//     (medians of interleaved rounds); also, without a goal, against that call made with no
//     VARIANT calls into the platform, which is all the engine's own firing makes;
//  2. a track change (the decoder's thread posts 1026 until the next entry's play() is
//     entered) against a bare PostMessage from another thread to a window of this thread,
//     with the shares of the test decoder and of the platform calls.
// Run by hand: wine engine_bench.exe (from the build's bin folder).
#include <windows.h>
#include <oaidl.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/codes.h"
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

// A container's own call of the sink: as it is usually written, every VARIANT set up and
// cleared through the platform; or the least it can be, the VARIANTs set up in place and the
// result cleared only when the sink filled it, as the engine does.
template <bool kThroughVariantCalls>
void DirectInvoke(IDispatch* sink, int code) {
    VARIANT argument;
    if (kThroughVariantCalls) VariantInit(&argument);
    V_VT(&argument) = VT_I4;
    V_I4(&argument) = code;
    DISPPARAMS params = {&argument, nullptr, 1, 0};
    VARIANT result;
    if (kThroughVariantCalls) {
        VariantInit(&result);
    } else {
        V_VT(&result) = VT_EMPTY;
    }
    sink->Invoke(1, IID_NULL, 1024, DISPATCH_METHOD, &params, &result, nullptr, nullptr);
    if (kThroughVariantCalls || V_VT(&result) != VT_EMPTY) VariantClear(&result);
}

double Median(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

constexpr int kInterleavedRounds = 301;

// Many short rounds of the two, interleaved and taking turns at going first, and the median
// round of each counts: a stray pause of the machine spoils a few rounds of either, and
// neither the order nor a drift of the machine's speed favours one.
template <typename Baseline, typename Measured>
void MedianMicrosecondsPerCall(int calls, Baseline baseline, Measured measured, double* baselineMedian,
                               double* measuredMedian) {
    std::vector<double> baselineRounds, measuredRounds;
    auto timeRound = [calls](auto work, std::vector<double>* rounds) {
        LONGLONG start = Now();
        for (int i = 0; i < calls; ++i) work(i);
        rounds->push_back(Microseconds(Now() - start) / calls);
    };
    timeRound(baseline, &baselineRounds); // warming up, not counted
    timeRound(measured, &measuredRounds);
    baselineRounds.clear();
    measuredRounds.clear();
    for (int round = 0; round < kInterleavedRounds; ++round) {
        if (round % 2 == 0) {
            timeRound(baseline, &baselineRounds);
            timeRound(measured, &measuredRounds);
        } else {
            timeRound(measured, &measuredRounds);
            timeRound(baseline, &baselineRounds);
        }
    }
    *baselineMedian = Median(baselineRounds);
    *measuredMedian = Median(measuredRounds);
}

void BenchFiring() {
    for (int i = 0; i < 10000; ++i) AppendEntry("C:\\Music\\song.mp3", "Some Artist - Some Title", 215, 1);
    CountingSink sink;
    OneSinkControl control(&sink);
    // Called through an interface pointer the compiler cannot see through, as a container's is.
    IDispatch* volatile target = &sink;
    double direct = 0, fired = 0, lean = 0, firedAgainstLean = 0;
    MedianMicrosecondsPerCall(
        10000, [&](int i) { DirectInvoke<true>(target, i); }, [&](int i) { FireMsgEvent(&control, i); }, &direct, &fired);
    MedianMicrosecondsPerCall(
        10000, [&](int i) { DirectInvoke<false>(target, i); }, [&](int i) { FireMsgEvent(&control, i); }, &lean,
        &firedAgainstLean);
    ClearEntries();
    std::printf("event to one sink:  FireMsgEvent %.4f us, direct Invoke %.4f us, ratio %.2f (goal <= 1.2); "
                "medians of %d interleaved rounds\n",
                fired, direct, fired / direct, kInterleavedRounds);
    std::printf("BENCH|engine: event to one sink, 10,000 entries loaded|%.4f us|%.4f us direct Invoke|%.2fx|<= 1.2x\n",
                fired, direct, fired / direct);
    std::printf("  against a direct Invoke without VariantInit and VariantClear: FireMsgEvent %.4f us, that call "
                "%.4f us, ratio %.2f\n",
                firedAgainstLean, lean, firedAgainstLean / lean);
    std::printf("BENCH|engine: event to one sink against a direct Invoke making no VARIANT calls|%.4f us|%.4f us "
                "Invoke alone|%.2fx|-\n",
                firedAgainstLean, lean, firedAgainstLean / lean);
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

template <typename Work>
double MedianMicrosecondsOf(int count, Work work) {
    std::vector<LONGLONG> samples;
    for (int i = 0; i < count; ++i) {
        LONGLONG start = Now();
        work();
        samples.push_back(Now() - start);
    }
    return MedianMicroseconds(samples);
}

// The platform calls between 1026 and the next play(), each timed alone on the same file and
// window: what the start and the stop must make (the file-open check of the next entry, and
// the priority class set back to normal by the stop of the ended one; the start's own
// priority call comes after play()), and the one filtered PeekMessageA that drops the track
// ends still queued for the hidden window.
struct PathCalls {
    double mandated;
    double dropQueued;
};

PathCalls TimePathCalls(const std::string& track, HWND window, int count) {
    PathCalls calls;
    calls.mandated = MedianMicrosecondsOf(count, [&] {
        HANDLE file = CreateFileA(track.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN | FILE_ATTRIBUTE_NORMAL, nullptr);
        CloseHandle(file);
        SetPriorityClass(GetCurrentProcess(), NORMAL_PRIORITY_CLASS);
    });
    calls.dropQueued = MedianMicrosecondsOf(count, [&] {
        MSG message;
        PeekMessageA(&message, window, kMsgTrackEnded, kMsgTrackEnded, PM_REMOVE | PM_NOYIELD | PM_QS_POSTMESSAGE);
    });
    return calls;
}

double decoderStopMicroseconds = 0; // per track change, spent in the test decoder's stop()
PathCalls pathCalls = {};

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
    pathCalls = TimePathCalls(track, gEngine.messageWindow, count);

    decoder->onTrackEndPosting = nullptr;
    decoder->onPlay = nullptr;
    Deinitialize(&control);
    ShutdownEngineForUnload();
    return MedianMicroseconds(trackChanges); // the modules are freed after the engine let go of them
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
    const auto timesBaseline = [baseline](double microseconds) { return baseline > 0 ? microseconds / baseline : 0.0; };
    std::printf("track change:       1026 to next play() %.1f us, bare PostMessage %.1f us, ratio %.2f "
                "(medians of %d)\n",
                change, baseline, timesBaseline(change), kChanges);
    std::printf("BENCH|engine: track change, 1026 to next play()|%.1f us|%.1f us PostMessage round trip|%.2fx|<= 5x\n",
                change, baseline, timesBaseline(change));
    std::printf("  of which the test decoder's stop() (waiting for its thread) %.1f us on average;\n"
                "  the platform calls the path must make, the file-open check and the stop's priority class,\n"
                "  %.1f us (%.2fx the PostMessage round trip on their own), and the PeekMessageA dropping\n"
                "  queued track ends %.1f us (medians, each timed alone)\n",
                decoderStopMicroseconds, pathCalls.mandated, timesBaseline(pathCalls.mandated),
                pathCalls.dropQueued);
    return 0;
}
