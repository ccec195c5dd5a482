// Modules written from the contract's text alone (plain C, records of their own, a void
// initialise() that leaves 7 in EAX): the registered control loads them from its Plugins
// folder, probes the output, selects the decoder for an address it claims and for a file of
// its extension, and plays both through the output.
#include "tests/plugins/control_harness.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using audio_test::ControlSession;
using testing_support::HeardEvent;

constexpr char kDecoderFile[] = "IN_PLAINC.DLL";
constexpr char kOutputFile[] = "out_zk.dll";

// An export of a module the control has loaded, found by the module's file name.
template <typename Function>
Function LoadedExport(const char* fileName, const char* exportName) {
    HMODULE module = GetModuleHandleA(fileName);
    FARPROC proc = module ? GetProcAddress(module, exportName) : nullptr;
    if (!proc) throw std::runtime_error(std::string(fileName) + " is not loaded with " + exportName);
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(proc));
}

std::string DecoderLog() { return LoadedExport<const char* (*)()>(kDecoderFile, "plainDecoderLog")(); }
std::string OutputLog() { return LoadedExport<const char* (*)()>(kOutputFile, "plainOutputLog")(); }
std::string OutputBytes() {
    int count = 0;
    const char* bytes = LoadedExport<const char* (*)(int*)>(kOutputFile, "plainOutputBytes")(&count);
    return std::string(bytes, count);
}

// What the plain decoder plays: frame f holds the 16-bit samples 2f and 2f + 1.
std::string CountingFrames(int frames) {
    std::string pcm;
    for (int sample = 0; sample < 2 * frames; ++sample) pcm += audio_test::Le16(sample & 0xFFFF);
    return pcm;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(PlainModules, AreLoadedProbedSelectedAndPlayedThroughTheRegisteredControl) {
    testing_support::TempDir dir;
    const std::string file = dir / "frames.plc";
    testing_support::WriteFile(file, "the decoder plays 1000 frames for any file of its type");
    {
        ControlSession session;
        EXPECT_EQ(OutputLog(), "initialise() as out_zk.dll\nopen(44100,2,16,-1,-1)\nclose()\n")
            << "the host's copy of the name is in place before initialise(), then the probe";
        EXPECT_EQ(DecoderLog(), "initialise()\n");

        session.Append("plain://441");
        session.Append(file);
        ASSERT_TRUE(session.PlayToEnd());

        EXPECT_EQ(session.Events(), (std::vector<long>{1, 1, 4, 2, 4, 1, 5, 1, 5}));
        int statuses = 0;
        for (const HeardEvent& event : session.Heard()) statuses += event == HeardEvent{2, {7, 99}};
        EXPECT_EQ(statuses, 2) << "the status callback, declared void by the module, relays each time";
        const std::string decoder = DecoderLog();
        EXPECT_TRUE(Contains(decoder, "claims(plain://441)\nsetVolume(200)\nsetBalance(0)\n"
                                      "play(plain://441) output out_zk.dll\n"))
            << decoder;
        EXPECT_TRUE(Contains(decoder, "claims(" + file + ")\nsetVolume(200)\nsetBalance(0)\nplay(" + file +
                                          ") output out_zk.dll\n"))
            << "claimed by its extension list: " << decoder;
        EXPECT_EQ(OutputLog(), "initialise() as out_zk.dll\nopen(44100,2,16,-1,-1)\nclose()\n"
                               "open(44100,2,16,-1,-1)\nclose()\nopen(44100,2,16,-1,-1)\nclose()\n");
        EXPECT_EQ(OutputBytes(), CountingFrames(441) + CountingFrames(1000)) << "the output received other bytes";
    }
    EXPECT_EQ(GetModuleHandleA(kDecoderFile), nullptr) << "Deinitialize unloads the decoder";
    EXPECT_EQ(GetModuleHandleA(kOutputFile), nullptr) << "Deinitialize unloads the output";
}

} // namespace
