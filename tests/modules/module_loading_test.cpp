// Loading and unloading real module files from a Plugins folder, and what the host tells
// the debugger about a file it skips.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "core/engine_state.h"
#include "core/notices.h"
#include "core/text.h"
#include "modules/module_host.h"
#include "modules/selection.h"
#include "tests/support/plugin_folder.h"

namespace {

// Counts the filled slots from slot 0 and stops at the first null, so it gives the true total only
// while the host fills the table without gaps. The bound is tested before the slot is read, which
// keeps a full table from being read past its end.
int LoadedDecoderCount() {
    int count = 0;
    while (count < kDecoderSlots && gDecoders[count]) ++count;
    return count;
}

int LoadedOutputCount() {
    int count = 0;
    while (count < kOutputSlots && gOutputs[count]) ++count;
    return count;
}

// What OutputDebugStringA is given while the object lives: it raises DBG_PRINTEXCEPTION_C
// with the text, which a vectored handler sees first, debugger or not.
class DebuggerOutput {
public:
    // The 1 puts Record at the front of the vectored handlers. The handler is registered before
    // current_ is set, and Record ignores whatever arrives in between.
    DebuggerOutput() : handler_(AddVectoredExceptionHandler(1, Record)) { current_ = this; }
    // The handler goes first, so that no later exception can reach Record through an object that
    // is being destroyed.
    ~DebuggerOutput() {
        RemoveVectoredExceptionHandler(handler_);
        current_ = nullptr;
    }
    const std::vector<std::string>& Lines() const { return lines_; }

private:
    // Runs inside OutputDebugStringA, on the thread that called it. The system passes no pointer
    // of ours, so the object is reached through current_.
    static LONG CALLBACK Record(EXCEPTION_POINTERS* info) {
        const EXCEPTION_RECORD& raised = *info->ExceptionRecord;
        // For this exception code the first parameter is the length of the text and the second its
        // address, so at least two must be present.
        if (current_ && raised.ExceptionCode == DBG_PRINTEXCEPTION_C && raised.NumberParameters >= 2) {
            // The text belongs to the caller of OutputDebugStringA, so it is copied here and not
            // kept as a pointer.
            current_->lines_.emplace_back(reinterpret_cast<const char*>(raised.ExceptionInformation[1]));
        }
        // Recording must not swallow the exception: the search goes on, so a debugger or the
        // system's own handler still deals with it.
        return EXCEPTION_CONTINUE_SEARCH;
    }
    // One pointer for the whole program, so only one DebuggerOutput may live at a time.
    static DebuggerOutput* current_;
    PVOID handler_;
    std::vector<std::string> lines_;
};
DebuggerOutput* DebuggerOutput::current_ = nullptr;

// The host's record of a file it met, or null.
const ModuleFile* MetFile(const std::string& fileName) {
    for (const ModuleFile& m : ModuleFiles()) {
        // The comparison is exact, case included. The address returned points into the host's own
        // list, so it must not be kept across a load or an unload.
        if (fileName == m.fileName) return &m;
    }
    return nullptr;
}

// The file was skipped for reason: the host keeps the reason and tells the debugger, once.
void ExpectSkipped(const DebuggerOutput& debugger, const std::string& fileName, const std::string& reason) {
    const ModuleFile* met = MetFile(fileName);
    // A failed ASSERT leaves only this helper, not the calling test, but it does keep the null
    // pointer from being read below.
    ASSERT_NE(met, nullptr) << fileName << " was not met";
    EXPECT_EQ(std::string(met->refusal), reason);
    // A skipped file keeps its name and reason in the host's list, but neither a record nor a
    // module handle.
    EXPECT_EQ(met->record, nullptr);
    EXPECT_EQ(met->file.Get(), nullptr);
    // Compares the whole list, so one extra line fails it. The DebuggerOutput must therefore be
    // made before loading, and the folder may hold just one bad file. An expected line is
    // "IN_V.DLL: decoder record version 258 is above 257" and a newline.
    EXPECT_EQ(debugger.Lines(), std::vector<std::string>{fileName + ": " + reason + "\n"});
}

// The names the directory search itself returns for a pattern, in its order.
std::vector<std::string> SearchOrder(const std::string& pattern) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern.c_str(), &found);
    // No match gives an empty list, and there is no search handle to close.
    if (search == INVALID_HANDLE_VALUE) return names;
    // FindFirstFileA has already delivered the first entry, so it is stored before the next one is
    // asked for.
    do names.push_back(found.cFileName);
    while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

// One record version and what the host should make of it. The reason is read only when accepted is
// false, so the accepted cases leave it empty.
struct DecoderVersionCase {
    const char* name;
    int version;
    bool accepted;
    bool extendedFieldsWritten;
    const char* reason; // why a refused record is skipped
};

// GoogleTest finds this overload through the argument's type and prints the case name in a failure
// instead of the raw bytes of the struct.
void PrintTo(const DecoderVersionCase& c, std::ostream* out) { *out << c.name; }

class DecoderVersion : public testing::TestWithParam<DecoderVersionCase> {};

TEST_P(DecoderVersion, AcceptsUpTo257AndFillsTheExtendedFieldsOnlyAt257) {
    const DecoderVersionCase& c = GetParam();
    PluginFolder plugins;
    TestDecoderState* state = plugins.AddDecoder("IN_V.DLL");
    // The state lives in the module file itself, so what is set here before loading is what the
    // host meets when it asks for the record.
    state->version = c.version;
    DebuggerOutput debugger;
    LoadDecoderModules();

    ASSERT_EQ(LoadedDecoderCount(), c.accepted ? 1 : 0);
    // A refused version must be noticed before initialise(), so its call count stays at 0.
    EXPECT_EQ(state->initialiseCalls, c.accepted ? 1 : 0);
    if (!c.accepted) {
        ExpectSkipped(debugger, "IN_V.DLL", c.reason);
        return;
    }
    EXPECT_TRUE(debugger.Lines().empty());
    EXPECT_EQ(gDecoders[0], &state->record);
    if (c.extendedFieldsWritten) {
        // The module starts with marker values in these fields. A value that is neither the marker
        // nor null shows that the host wrote a callback.
        EXPECT_NE(state->record.launchUrl, TEST_UNTOUCHED_LAUNCH);
        EXPECT_NE(state->record.launchUrl, nullptr);
        EXPECT_EQ(state->record.status, &RelayStatus);
        EXPECT_EQ(state->statusAtInit, &RelayStatus) << "set before initialise()";
    } else {
        // For versions 0 and 256 the markers must survive: the host may not write the two extended
        // fields into such a record.
        EXPECT_EQ(state->record.launchUrl, TEST_UNTOUCHED_LAUNCH);
        EXPECT_EQ(state->record.status, TEST_UNTOUCHED_STATUS);
    }
}

// 257 is the last version taken and 258 the first one refused, while 256 is the last that gets no
// extended fields.
INSTANTIATE_TEST_SUITE_P(Versions, DecoderVersion,
                         testing::Values(DecoderVersionCase{"v0", 0, true, false, ""},
                                         DecoderVersionCase{"v256", 256, true, false, ""},
                                         DecoderVersionCase{"v257", 257, true, true, ""},
                                         DecoderVersionCase{"v258", 258, false, false,
                                                            "decoder record version 258 is above 257"}),
                         [](const auto& info) { return std::string(info.param.name); });

class OutputVersion : public testing::TestWithParam<int> {};

// Unlike decoders, where every tested version up to 257 is taken, an output must match exactly: 15
// is refused just as 17 is.
TEST_P(OutputVersion, AcceptsExactly16) {
    PluginFolder plugins;
    TestOutputState* state = plugins.AddOutput("OUT_V.DLL");
    state->version = GetParam();
    DebuggerOutput debugger;
    LoadOutputModules();
    EXPECT_EQ(LoadedOutputCount(), GetParam() == 16 ? 1 : 0);
    EXPECT_EQ(state->initialised, GetParam() == 16 ? 1 : 0);
    if (GetParam() != 16) {
        ExpectSkipped(debugger, "OUT_V.DLL", "output record version " + std::to_string(GetParam()) + " is not 16");
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, OutputVersion, testing::Values(15, 16, 17),
                         [](const auto& info) { return "v" + std::to_string(info.param); });

TEST(DecoderLoading, FillsTheHostFieldsBeforeInitialiseAndTheStreamSlotAfter) {
    // Made before the modules are loaded, because the host hands this window to the module before
    // initialise(), where windowAtInit notes it.
    MessageRecorder window;
    PluginFolder plugins;
    TestDecoderState* state = plugins.AddDecoder("IN_A.DLL");
    state->flags = TUNARI_IN_USES_OUTPUT;
    LoadDecoderModules();

    ASSERT_EQ(gDecoders[0], &state->record);
    EXPECT_EQ(state->windowAtInit, window.Window());
    EXPECT_EQ(state->instanceAtInit, GetModuleHandleA(plugins.PluginPath("IN_A.DLL").c_str()));
    EXPECT_EQ(state->flagsAtInit, TUNARI_IN_USES_OUTPUT) << "bits 1 and 2 cleared, bit 0 kept";
    // The stream callback is still null inside initialise() and is filled in afterwards, so a
    // module can't report stream values from there.
    EXPECT_EQ(state->streamInfoAtInit, nullptr);
    EXPECT_NE(state->record.streamInfo, nullptr);
    for (void* slot : state->serviceSlotsAtInit) EXPECT_NE(slot, nullptr);
    // Compares the complete log: loading calls the export once and initialise() once, and asks
    // nothing else of the module, such as claims().
    EXPECT_EQ(std::string(state->log), "tunariGetInModule2()\ninitialise()\n");
}

TEST(DecoderLoading, ServiceStubsAnswerAsTheContractSays) {
    PluginFolder plugins;
    TestDecoderState* state = plugins.AddDecoder("IN_A.DLL");
    LoadDecoderModules();
    ASSERT_EQ(LoadedDecoderCount(), 1);
    using TwoArguments = int(TUNARI_CALL*)(int, int);
    // Every slot is called through one signature with two different numbers, so the result shows
    // which argument came back: 42 from slot 10 is the second one, not the first.
    auto call = [&](int slot) { return reinterpret_cast<TwoArguments>(state->record.serviceSlots[slot])(7, 42); };
    EXPECT_EQ(call(3), 1);  // 108
    // The offset in the message counts four bytes a slot from 96, as in a 32-bit record: slot 4 is
    // at 112 and slot 9 at 132.
    for (int slot : {4, 6, 7, 9}) EXPECT_EQ(call(slot), 0) << "slot at " << 96 + 4 * slot;
    EXPECT_EQ(call(10), 42); // 136
    // The results are dropped on purpose: these functions return nothing, so whatever the cast
    // yields has no meaning.
    for (int slot : {0, 1, 2, 5, 8}) call(slot); // return nothing; must simply return
}

TEST(OutputLoading, StoresTheFoundNameInGlobalMemoryBeforeInitialise) {
    PluginFolder plugins;
    TestOutputState* state = plugins.AddOutput("OUT_Some.DLL");
    LoadOutputModules();

    ASSERT_EQ(gOutputs[0], &state->record);
    // The module arrives with a name buffer of its own, and the host must replace the pointer
    // rather than write into that buffer.
    ASSERT_NE(state->record.fileName, state->ownFileName);
    EXPECT_STREQ(state->record.fileName, "OUT_Some.DLL");
    // Compares addresses, not text: the name seen inside initialise() is the same block the record
    // holds after loading.
    EXPECT_EQ(state->fileNameAtInit, state->record.fileName);
    EXPECT_EQ(state->instanceAtInit, GetModuleHandleA(plugins.PluginPath("OUT_Some.DLL").c_str()));
    // GlobalHandle leads from the pointer back to its block. The block is exactly as large as the
    // name with its terminator, here 12 characters and 1, so 13 bytes.
    EXPECT_EQ(GlobalSize(GlobalHandle(state->record.fileName)), sizeof "OUT_Some.DLL");

    UnloadOutputModules();
    // Unloading sets the pointer back to null. The record can still be read because the fixture
    // keeps the file loaded.
    EXPECT_EQ(state->record.fileName, nullptr);
    EXPECT_EQ(LoadedOutputCount(), 0);
}

TEST(DecoderLoading, TakesFilesInSearchOrderAndTheFirstClaimingOneWins) {
    PluginFolder plugins;
    std::vector<TestDecoderState*> states;
    for (const char* name : {"IN_C.DLL", "IN_A.DLL", "IN_B.DLL"}) {
        states.push_back(plugins.AddDecoder(name));
        // All three modules claim the same suffix, so nothing but their order can decide which one
        // wins.
        std::strcpy(states.back()->claimSuffix, ".mp3");
    }
    LoadDecoderModules();

    // The expected order comes from a real search of the folder, because the order of names
    // depends on the file system and need not be the order of creation or the alphabet.
    std::vector<std::string> order = SearchOrder(plugins.PluginPath("IN_*.DLL"));
    ASSERT_EQ(order.size(), 3u);
    ASSERT_EQ(LoadedDecoderCount(), 3);
    for (int slot = 0; slot < 3; ++slot) {
        char path[MAX_PATH];
        GetModuleFileNameA(gDecoders[slot]->instance, path, sizeof path);
        EXPECT_EQ(std::string(path), plugins.PluginPath(order[slot])) << "slot " << slot;
    }

    TunariInModule* chosen = FindDecoder("C:\\music\\x.mp3");
    EXPECT_EQ(chosen, gDecoders[0]);
    int asked = 0;
    // Each module adds at most 1 however often it was asked, so the sum counts modules and not
    // calls.
    for (TestDecoderState* state : states) asked += std::strstr(state->log, "claims(") != nullptr;
    EXPECT_EQ(asked, 1) << "modules after the first claiming one are not asked";
}

// Describes one way to spoil a record: either the export returns null, or the field at nullOffset
// is null. Each case uses just one of the two, and the other stays 0.
struct RejectionCase {
    const char* name;
    int nullRecord;
    std::size_t nullOffset;
    const char* reason;
};

void PrintTo(const RejectionCase& c, std::ostream* out) { *out << c.name; }

// The same fields in both test modules' states.
template <typename State>
void MakeUnsound(State* state, const RejectionCase& c) {
    // Takes effect only if it is done before the host loads the file, since the module acts on
    // these fields when it is asked for its record.
    state->returnNullRecord = c.nullRecord;
    state->nullFunctionOffset = static_cast<int>(c.nullOffset);
}

class DecoderRejection : public testing::TestWithParam<RejectionCase> {};

TEST_P(DecoderRejection, SkipsAndUnloadsTheFileAndTheNextOneTakesTheSlot) {
    const RejectionCase& c = GetParam();
    PluginFolder plugins;
    TestDecoderState* bad = plugins.AddDecoder("IN_A.DLL");
    MakeUnsound(bad, c);
    // The sound neighbour shows that a refused file leaves no hole in the table: IN_B.DLL must be
    // in slot 0.
    TestDecoderState* good = plugins.AddDecoder("IN_B.DLL");
    DebuggerOutput debugger;
    LoadDecoderModules();

    EXPECT_EQ(LoadedDecoderCount(), 1);
    EXPECT_EQ(gDecoders[0], &good->record);
    // A module that was never initialised must not be shut down either.
    EXPECT_EQ(std::strstr(bad->log, "shutDown"), nullptr);
    EXPECT_EQ(bad->initialiseCalls, 0) << "initialise() is called only on a sound record";
    ExpectSkipped(debugger, "IN_A.DLL", c.reason);
    // The fixture has held the file loaded so that its log could be read. Once it lets go, the
    // file stays loaded only if the host still holds it.
    plugins.Release("IN_A.DLL");
    EXPECT_FALSE(plugins.IsLoaded("IN_A.DLL")) << "a rejected file is unloaded again";
}

// offsetof picks the field to spoil, and TUNARI_AT picks the text for the bitness being built, so
// both follow the record's layout. play(), for instance, is at 56 in a 32-bit record and at 112 in
// a 64-bit one.
INSTANTIATE_TEST_SUITE_P(
    Records, DecoderRejection,
    testing::Values(
        RejectionCase{"NullRecord", 1, 0, "tunariGetInModule2 returned null"},
        // The offset of the bitness built: a 64-bit record has the natural x86-64 layout.
        RejectionCase{"NullExtensionList", 0, offsetof(TunariInModule, extensions),
                      TUNARI_AT("extension list (offset 16) is null", "extension list (offset 32) is null")},
        RejectionCase{"NullInitialise", 0, offsetof(TunariInModule, initialise),
                      TUNARI_AT("initialise() (offset 36) is null", "initialise() (offset 72) is null")},
        RejectionCase{"NullClaims", 0, offsetof(TunariInModule, claims),
                      TUNARI_AT("claims() (offset 52) is null", "claims() (offset 104) is null")},
        RejectionCase{"NullPlay", 0, offsetof(TunariInModule, play),
                      TUNARI_AT("play() (offset 56) is null", "play() (offset 112) is null")},
        RejectionCase{"NullSetBalance", 0, offsetof(TunariInModule, setBalance),
                      TUNARI_AT("set balance() (offset 92) is null", "set balance() (offset 184) is null")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DecoderLoading, DropsAModuleThatClearsAFunctionInsideInitialise) {
    PluginFolder plugins;
    TestDecoderState* bad = plugins.AddDecoder("IN_A.DLL");
    // play() is present when the host first looks at the record and vanishes during initialise(),
    // so only a second look after that call can catch it.
    bad->nullFunctionOffsetAtInit = offsetof(TunariInModule, play);
    TestDecoderState* good = plugins.AddDecoder("IN_B.DLL");
    DebuggerOutput debugger;
    LoadDecoderModules();

    EXPECT_EQ(LoadedDecoderCount(), 1);
    EXPECT_EQ(gDecoders[0], &good->record);
    EXPECT_NE(std::strstr(bad->log, "shutDown"), nullptr) << "an initialised module is shut down before it goes";
    ExpectSkipped(debugger, "IN_A.DLL",
                  TUNARI_AT("after initialise(), play() (offset 56) is null",
                            "after initialise(), play() (offset 112) is null"));
    plugins.Release("IN_A.DLL");
    EXPECT_FALSE(plugins.IsLoaded("IN_A.DLL"));
}

// initialise() has no result: whatever a module leaves in EAX, the host takes it.
class WhateverInitialiseLeaves : public testing::TestWithParam<int> {};

TEST_P(WhateverInitialiseLeaves, BothKindsOfModuleAreTaken) {
    PluginFolder plugins;
    TestDecoderState* decoder = plugins.AddDecoder("IN_A.DLL");
    decoder->leftByInitialise = GetParam();
    TestOutputState* output = plugins.AddOutput("OUT_A.DLL");
    output->leftByInitialise = GetParam();
    DebuggerOutput debugger;
    plugins.LoadAll();
    EXPECT_EQ(gDecoders[0], &decoder->record);
    EXPECT_EQ(gOutputs[0], &output->record);
    EXPECT_NE(decoder->record.streamInfo, nullptr) << "loading went on after initialise()";
    EXPECT_TRUE(debugger.Lines().empty());
}

// GoogleTest allows no minus sign in a test name, so -1 becomes "Minus1". The values cover zero, a
// positive and a negative result, any of which could be mistaken for a failure code.
INSTANTIATE_TEST_SUITE_P(Values, WhateverInitialiseLeaves, testing::Values(0, 7, -1),
                         [](const auto& info) { return info.param < 0 ? std::string("Minus1") : std::to_string(info.param); });

// headerInfo is optional, whereas a null initialise(), claims(), play() or setBalance gets the
// module refused.
TEST(DecoderLoading, AcceptsANullHeaderInformationFunction) {
    PluginFolder plugins;
    plugins.AddDecoder("IN_A.DLL")->nullFunctionOffset = offsetof(TunariInModule, headerInfo);
    LoadDecoderModules();
    EXPECT_EQ(LoadedDecoderCount(), 1);
}

// A file in Plugins that is no module this host can take: a DLL without the export, and a
// sound decoder module built for the other bitness, which this process cannot load.
struct ForeignFileCase {
    const char* name;
    const char* builtFile;
    const char* reason;
};

void PrintTo(const ForeignFileCase& c, std::ostream* out) { *out << c.name; }

class ForeignFile : public testing::TestWithParam<ForeignFileCase> {};

TEST_P(ForeignFile, IsSkippedWithTheReasonAndTheNextOneTakesTheSlot) {
    PluginFolder plugins;
    // An output module under a decoder's file name: the name pattern lets it in as a candidate,
    // and the absent export rules it out.
    plugins.AddFile(GetParam().builtFile, "IN_A.DLL");
    TestDecoderState* good = plugins.AddDecoder("IN_B.DLL");
    DebuggerOutput debugger;
    LoadDecoderModules();
    EXPECT_EQ(LoadedDecoderCount(), 1);
    EXPECT_EQ(gDecoders[0], &good->record);
    // No Release is needed first, as AddFile only puts the file in place and doesn't keep it
    // loaded.
    EXPECT_FALSE(plugins.IsLoaded("IN_A.DLL"));
    ExpectSkipped(debugger, "IN_A.DLL", GetParam().reason);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ForeignFile,
    testing::Values(ForeignFileCase{"WithoutTheExport", "tunari_test_output.dll", "exports no tunariGetInModule2"},
                    ForeignFileCase{"BuiltForTheOtherBitness", "other_bitness_decoder.dll",
                                    TUNARI_AT("is a 64-bit DLL; the 32-bit control loads 32-bit modules only",
                                              "is a 32-bit DLL; the 64-bit control loads 64-bit modules only")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DecoderLoading, SaysWhyAFileThatIsNoModuleCannotBeLoaded) {
    PluginFolder plugins;
    testing_support::WriteFile(plugins.PluginPath("IN_A.DLL"), "not a module");
    DebuggerOutput debugger;
    LoadDecoderModules();
    EXPECT_EQ(LoadedDecoderCount(), 0);
    const ModuleFile* met = MetFile("IN_A.DLL");
    ASSERT_NE(met, nullptr);
    // rfind with position 0 matches at the start only, so this tests for a prefix. The error
    // number after it is left open, and the next check builds its expected line from the stored
    // text.
    EXPECT_EQ(std::string(met->refusal).rfind("cannot be loaded (error ", 0), 0u) << met->refusal;
    EXPECT_EQ(debugger.Lines(), std::vector<std::string>{std::string("IN_A.DLL: ") + met->refusal + "\n"});
}

class OutputRejection : public testing::TestWithParam<RejectionCase> {};

TEST_P(OutputRejection, SkipsAndUnloadsTheFile) {
    const RejectionCase& c = GetParam();
    PluginFolder plugins;
    MakeUnsound(plugins.AddOutput("OUT_A.DLL"), c);
    TestOutputState* good = plugins.AddOutput("OUT_B.DLL");
    DebuggerOutput debugger;
    LoadOutputModules();

    EXPECT_EQ(LoadedOutputCount(), 1);
    EXPECT_EQ(gOutputs[0], &good->record);
    // The lookup by name must not find a refused output, although the host still lists its file.
    EXPECT_EQ(FindOutputByName("OUT_A.DLL"), nullptr);
    ExpectSkipped(debugger, "OUT_A.DLL", c.reason);
    plugins.Release("OUT_A.DLL");
    EXPECT_FALSE(plugins.IsLoaded("OUT_A.DLL"));
}

INSTANTIATE_TEST_SUITE_P(Records, OutputRejection,
                         testing::Values(RejectionCase{"NullRecord", 1, 0, "tunariGetOutModule returned null"},
                                         RejectionCase{"NullOpen", 0, offsetof(TunariOutModule, open),
                                                       TUNARI_AT("open() (offset 36) is null", "open() (offset 72) is null")},
                                         RejectionCase{"NullClose", 0, offsetof(TunariOutModule, close),
                                                       TUNARI_AT("close() (offset 40) is null", "close() (offset 80) is null")}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ProbeCase {
    const char* name;
    bool zkPresent;
    // Used only when out_zk.dll is present; a negative value makes its open() fail.
    int zkOpenResult;
    bool rb5Present;
    // The name the host settles on, which doesn't mean that such a file is loaded: in ZkFailsNoRb5
    // it is out_rb5.dll with no such file there.
    const char* preferred;
    const char* attached; // file name of the output a decoder with bit 0 gets, or null
};

void PrintTo(const ProbeCase& c, std::ostream* out) { *out << c.name; }

class OutputProbe : public testing::TestWithParam<ProbeCase> {};

TEST_P(OutputProbe, ChoosesThePreferredOutput) {
    const ProbeCase& c = GetParam();
    MessageRecorder window;
    PluginFolder plugins;
    TestDecoderState* decoder = plugins.AddDecoder("IN_A.DLL");
    // Bit 0 says that the decoder writes through an output module, so it can't be chosen for play
    // unless the preferred output is loaded.
    decoder->flags = TUNARI_IN_USES_OUTPUT;
    std::strcpy(decoder->claimSuffix, ".mp3");
    TestOutputState* zk = c.zkPresent ? plugins.AddOutput("out_zk.dll") : nullptr;
    if (zk) zk->openResult = c.zkOpenResult;
    if (c.rb5Present) plugins.AddOutput("OUT_RB5.DLL");
    DebuggerOutput debugger;
    plugins.LoadAll();

    EXPECT_STREQ(gPreferredOutput, c.preferred);
    std::vector<std::string> told;
    // Only a failed trial open is reported. When out_zk.dll is absent there is nothing to try, and
    // the debugger hears nothing during loading.
    if (zk && c.zkOpenResult < 0) {
        told.push_back("out_zk.dll: open(44100, 2, 16, -1, -1) returned -1, so decoders write through out_rb5.dll\n");
    }
    EXPECT_EQ(debugger.Lines(), told);
    if (zk) {
        // The log is the same for both results of open(), so close() follows even after open() has
        // returned -1.
        EXPECT_EQ(std::string(zk->log), "tunariGetOutModule()\ninitialise()\nopen(44100,2,16,-1,-1)\nclose()\n");
        EXPECT_EQ(zk->windowAtOpen, window.Window());
    }
    TunariInModule* chosen = SelectDecoderForPlay("a.mp3");
    if (!c.attached) {
        EXPECT_EQ(chosen, nullptr);
        EXPECT_TRUE(window.Messages().empty()) << "no event when the output is missing";
        // Added to what was told during loading, so in ZkFailsNoRb5 two lines are expected in this
        // order: the failed open, then the decoder without an output.
        told.push_back(std::string("IN_A.DLL: writes through an output module, and none named ") + c.preferred +
                       " is loaded\n");
        EXPECT_EQ(debugger.Lines(), told) << "the debugger is told why the decoder cannot start";
        return;
    }
    EXPECT_EQ(debugger.Lines(), told);
    ASSERT_EQ(chosen, &decoder->record);
    ASSERT_NE(chosen->output, nullptr);
    // The attached name is spelled as on disk: the preferred out_rb5.dll leads to OUT_RB5.DLL, so
    // the lookup ignores case.
    EXPECT_STREQ(chosen->output->fileName, c.attached);
    EXPECT_EQ(chosen->output->window, window.Window());
}

// OnlyRb5 is the least obvious case: without out_zk.dll no trial takes place, the preference stays
// at out_zk.dll, and the decoder gets no output although OUT_RB5.DLL is loaded.
INSTANTIATE_TEST_SUITE_P(
    Outputs, OutputProbe,
    testing::Values(ProbeCase{"ZkOpens", true, 0, true, "out_zk.dll", "out_zk.dll"},
                    ProbeCase{"ZkFailsRb5Present", true, -1, true, "out_rb5.dll", "OUT_RB5.DLL"},
                    ProbeCase{"ZkFailsNoRb5", true, -1, false, "out_rb5.dll", nullptr},
                    ProbeCase{"OnlyRb5", false, 0, true, "out_zk.dll", nullptr},
                    ProbeCase{"None", false, 0, false, "out_zk.dll", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DecoderLoading, Loads511OfMoreAcceptableFilesInSearchOrder) {
    PluginFolder plugins;
    plugins.AddFile("tunari_test_decoder.dll", "IN_000.DLL");
    // With IN_000.DLL this makes 520 files, nine more than the host takes.
    for (int i = 1; i < 520; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "IN_%03d.DLL", i);
        testing_support::CopyFileTo(plugins.PluginPath("IN_000.DLL"), plugins.PluginPath(name));
    }
    LoadDecoderModules();

    ASSERT_EQ(LoadedDecoderCount(), 511);
    std::vector<std::string> order = SearchOrder(plugins.PluginPath("IN_*.DLL"));
    ASSERT_EQ(order.size(), 520u);
    for (int slot = 0; slot < 511; ++slot) {
        ASSERT_EQ(gDecoders[slot]->instance, GetModuleHandleA(plugins.PluginPath(order[slot]).c_str()));
        // These files were only copied, so no state pointer is at hand; it is fetched from the
        // export of each loaded module.
        const TestDecoderState* state =
            testing_support::ExportedPointer<TestDecoderState>(gDecoders[slot]->instance, TEST_DECODER_STATE_EXPORT);
        ASSERT_EQ(state->initialiseCalls, 1) << order[slot];
    }
    // The last nine names in search order, indexes 511 to 519, must not be left loaded.
    for (std::size_t i = 511; i < order.size(); ++i) EXPECT_FALSE(plugins.IsLoaded(order[i])) << order[i];
}

TEST(ModuleUnloading, ShutsDownUnloadsAndEmptiesTheTables) {
    PluginFolder plugins;
    TestDecoderState* decoder = plugins.AddDecoder("IN_A.DLL");
    TestOutputState* output = plugins.AddOutput("OUT_A.DLL");
    plugins.LoadAll();
    ASSERT_EQ(LoadedDecoderCount(), 1);
    // Set by hand as if a decoder were playing, to show that unloading clears it. Otherwise it
    // would point into a module that is gone.
    gCurrentDecoder = gDecoders[0];

    UnloadDecoderModules();
    UnloadOutputModules();
    EXPECT_EQ(LoadedDecoderCount(), 0);
    EXPECT_EQ(LoadedOutputCount(), 0);
    EXPECT_EQ(gCurrentDecoder, nullptr);
    // The logs live inside the modules, so they have to be read before the fixture releases the
    // files below.
    EXPECT_NE(std::strstr(decoder->log, "shutDown()\n"), nullptr);
    EXPECT_NE(std::strstr(output->log, "shutDown()\n"), nullptr);
    plugins.Release("IN_A.DLL");
    plugins.Release("OUT_A.DLL");
    EXPECT_FALSE(plugins.IsLoaded("IN_A.DLL"));
    EXPECT_FALSE(plugins.IsLoaded("OUT_A.DLL"));
}

TEST(ModuleUnloading, TheHostKeepsOneRecordPerFileItMetUntilItsKindIsUnloaded) {
    PluginFolder plugins;
    TestDecoderState* decoder = plugins.AddDecoder("IN_A.DLL");
    // Refused, yet it must still have its own entry in the host's list, with the reason and
    // without a module handle.
    plugins.AddDecoder("IN_B.DLL")->returnNullRecord = 1;
    TestOutputState* output = plugins.AddOutput("OUT_A.DLL");
    plugins.LoadAll();

    const std::vector<ModuleFile>& met = ModuleFiles();
    ASSERT_EQ(met.size(), 3u);
    EXPECT_STREQ(met[0].fileName, "IN_A.DLL");
    EXPECT_EQ(met[0].kind, ModuleKind::kDecoder);
    EXPECT_EQ(met[0].file.Get(), decoder->record.instance);
    EXPECT_EQ(met[0].record, gDecoders[0]);
    EXPECT_STREQ(met[0].refusal, "");
    EXPECT_STREQ(met[1].fileName, "IN_B.DLL");
    EXPECT_EQ(met[1].file.Get(), nullptr);
    EXPECT_STREQ(met[1].refusal, "tunariGetInModule2 returned null");
    EXPECT_STREQ(met[2].fileName, "OUT_A.DLL");
    EXPECT_EQ(met[2].kind, ModuleKind::kOutput);
    EXPECT_EQ(met[2].record, gOutputs[0]);
    // The host's entry and the module's record refer to the same name block, not to two copies of
    // the text.
    EXPECT_EQ(met[2].nameBlock, output->record.fileName);

    UnloadDecoderModules();
    // Unloading the decoders drops both of their entries, the refused one included, which leaves
    // one of three. The list is fetched anew because its earlier elements are gone.
    ASSERT_EQ(ModuleFiles().size(), 1u);
    EXPECT_STREQ(ModuleFiles()[0].fileName, "OUT_A.DLL");
    EXPECT_EQ(gOutputs[0], &output->record) << "the outputs stay until they are unloaded";
    UnloadOutputModules();
    EXPECT_TRUE(ModuleFiles().empty());
}

TEST(ModuleLoading, MissingPluginsFolderLeavesTheTablesEmpty) {
    testing_support::TempDir folder;
    // The engine is pointed at an empty folder by hand, because the fixture used elsewhere would
    // supply a Plugins folder.
    CopyText(gEngine.moduleFolder, sizeof gEngine.moduleFolder, folder.Path().c_str());
    LoadDecoderModules();
    LoadOutputModules();
    EXPECT_EQ(LoadedDecoderCount(), 0);
    EXPECT_EQ(LoadedOutputCount(), 0);
    EXPECT_EQ(FindDecoder("a.mp3"), nullptr);
}

TEST(HostCallbacks, StreamInformationKeepsWhatIsMinusOne) {
    PluginFolder plugins;
    plugins.AddDecoder("IN_A.DLL");
    LoadDecoderModules();
    ASSERT_EQ(LoadedDecoderCount(), 1);
    TunariStreamInfoFn report = gDecoders[0]->streamInfo;

    StreamValues initial = CurrentStreamValues();
    EXPECT_EQ(initial.bitrate, 0);
    EXPECT_EQ(initial.sampleRate, 0);
    EXPECT_EQ(initial.channels, 0);
    // Reported from another thread, as a decoder's own thread would do. Joining it before the next
    // report fixes the order of the two.
    std::thread([&] { report(128, 48000, 2, 0); }).join();
    // Here -1 means no change: after 128, 48000, 2 and then -1, 44100, -1 the values are 128,
    // 44100 and 2.
    std::thread([&] { report(-1, 44100, -1, 99); }).join();
    StreamValues now = CurrentStreamValues();
    EXPECT_EQ(now.bitrate, 128);
    EXPECT_EQ(now.sampleRate, 44100);
    EXPECT_EQ(now.channels, 2);
}

TEST(HostCallbacks, LaunchAddressIsCanonicalisedStoredAndAnnounced) {
    MessageRecorder window;
    PluginFolder plugins;
    plugins.AddDecoder("IN_A.DLL");
    LoadDecoderModules();
    ASSERT_EQ(LoadedDecoderCount(), 1);
    TunariLaunchUrlFn launch = gDecoders[0]->launchUrl;

    std::thread([&] { launch("http://127.0.0.1/a page.html"); }).join();
    char stored[kLaunchUrlSize];
    CopyLaunchUrl(stored, sizeof stored);
    EXPECT_STREQ(stored, "http://127.0.0.1/a%20page.html");
    // The notice waits in the window's message queue until it is pumped, so it can't be checked
    // before this.
    window.Pump();
    ASSERT_EQ(window.Messages().size(), 1u);
    EXPECT_EQ(window.Messages()[0].message, kMsgEngineEvent);
    EXPECT_EQ(window.Messages()[0].wParam, 3u);
}

TEST(HostCallbacks, StatusIsRelayedToTheWindow) {
    MessageRecorder window;
    PluginFolder plugins;
    plugins.AddDecoder("IN_A.DLL");
    LoadDecoderModules();
    ASSERT_EQ(LoadedDecoderCount(), 1);
    gDecoders[0]->status(211, 5);
    // There is no Pump here, unlike for the launch address: the status message must have reached
    // the window by the time status() returns.
    ASSERT_EQ(window.Messages().size(), 1u);
    EXPECT_EQ(window.Messages()[0].message, kMsgStatus);
    EXPECT_EQ(window.Messages()[0].wParam, 211u);
    EXPECT_EQ(window.Messages()[0].lParam, 5);
}

} // namespace
