// Module faults met through Initialize and Deinitialize (the record checks themselves are
// tested in tests/modules): files in Plugins that are no modules at all, 520 module files,
// and a module folder that vanishes while its modules are loaded.
#include <gtest/gtest.h>

#include <cstdio>

#include "core/engine_state.h"
#include "engine/lifecycle.h"
#include "engine/scripting.h"
#include "modules/module_host.h"
#include "tests/engine/engine_fixture.h"
#include "tests/reliability/process_counters.h"

namespace engine_testing {
namespace {

using testing_support::BuiltFile;
using testing_support::CopyFileTo;
using testing_support::FileExists;
using testing_support::WriteFile;

using ModuleFaultTest = EngineFixture;

// Counts filled slots from the front and stops at the first null one, so the result is the number
// of loaded decoders only while the table has no gaps. The bound is tested before the slot is
// read, which keeps a full table from being overrun.
int LoadedDecoders() {
    int count = 0;
    while (count < kDecoderSlots && gDecoders[count]) ++count;
    return count;
}

TEST_F(ModuleFaultTest, FilesThatAreNoModulesAreSkippedAndTheRestWorks) {
    const std::string module = testing_support::ReadFile(BuiltFile("tunari_test_decoder.dll"));
    WriteFile(dir / "Plugins\\IN_TEXT.DLL", "this is not a module\r\n");
    WriteFile(dir / "Plugins\\IN_EMPTY.DLL", "");
    // A cut at half the length keeps the real headers but loses later contents, so this file gets
    // further into loading than plain text does.
    WriteFile(dir / "Plugins\\IN_HALF.DLL", module.substr(0, module.size() / 2));
    WriteFile(dir / "Plugins\\IN_HEADER.DLL", module.substr(0, 1024));
    WriteFile(dir / "Plugins\\OUT_TEXT.DLL", "MZ and nothing after");
    // A folder whose name looks like a module, for a search that goes by name alone.
    dir.MakeDir("Plugins\\IN_FOLDER.DLL");
    CopyFileTo(BuiltFile("engine_test_anchor.dll"), dir / "Plugins\\IN_ANCHOR.DLL"); // no export

    Init();
    // The one decoder left is the fixture's own IN_ENGTEST.DLL.
    ASSERT_EQ(LoadedDecoders(), 1);
    EXPECT_EQ(gOutputs[0], nullptr);
    AddTracks({Track("a.etd", "title=A")});
    Play();
    EXPECT_EQ(log, (Events{Msg(1), Msg(4)}));
    ASSERT_EQ(Deinitialize(&control), S_OK);
    initialized = false;
    EXPECT_EQ(decoder->shutDownCalls, 1);
    // A null handle shows that a refused file was not left mapped in the process.
    for (const char* name : {"IN_HALF.DLL", "IN_HEADER.DLL", "IN_ANCHOR.DLL"}) {
        EXPECT_EQ(GetModuleHandleA((dir / (std::string("Plugins\\") + name)).c_str()), nullptr) << name;
    }
}

TEST_F(ModuleFaultTest, FiveHundredTwentyModuleFilesLoad511AndUnloadThemAll) {
    // Names sort before IN_ENGTEST.DLL, which is then the 521st and not loaded.
    std::vector<std::string> paths;
    for (int i = 0; i < 520; ++i) {
        char name[32];
        // Zero padding gives IN_000 to IN_519, and digits sort before the E of IN_ENGTEST.
        std::snprintf(name, sizeof name, "Plugins\\IN_%03d.DLL", i);
        paths.push_back(dir / name);
        CopyFileTo(BuiltFile("tunari_test_decoder.dll"), paths.back());
    }
    // Read after the copying, so that only the load and unload are measured.
    const ProcessCounters before = ProcessCounters::Now();
    Init();
    EXPECT_EQ(LoadedDecoders(), 511);
    // 521 files compete for 511 places; slot 511 stays null and ends the table.
    EXPECT_EQ(gDecoders[511], nullptr);
    ASSERT_EQ(Deinitialize(&control), S_OK);
    initialized = false;
    const ProcessCounters after = ProcessCounters::Now();
    int stillLoaded = 0;
    for (const std::string& path : paths) stillLoaded += GetModuleHandleA(path.c_str()) != nullptr;
    EXPECT_EQ(stillLoaded, 0);
    EXPECT_EQ(LoadedDecoders(), 0);
    ReportGrowth("520 module files, one Initialize/Deinitialize", before, after);
    // With 511 modules loaded, one leaked handle per module would far exceed the bound of 50, and
    // about 16 KiB leaked per module would reach the 8 MiB memory bound.
    ExpectBoundedGrowth(before, after);
}

TEST_F(ModuleFaultTest, AModuleFolderThatVanishesWhileLoadedChangesNothingUntilTheNextInitialize) {
    Init();
    AddTracks({Track("a.etd", "title=A"), Track("b.etd", "title=B")});
    Play();
    const std::string plugins = dir / "Plugins";
    testing_support::RemoveTree(plugins);
    if (FileExists(plugins)) {
        // Where the platform keeps loaded module files, the folder is moved away instead.
        ASSERT_TRUE(MoveFileA(plugins.c_str(), (dir / "moved away").c_str()));
        std::printf("[fault] the loaded Plugins folder could not be deleted; moved away\n");
    } else {
        std::printf("[fault] the loaded Plugins folder was deleted\n");
    }
    ASSERT_FALSE(FileExists(plugins));

    scripting::NextTrack(&control); // the loaded decoder plays on from memory
    // One call from Play and one from NextTrack, which needs the second track to move to.
    EXPECT_EQ(decoder->playCalls, 2);
    EXPECT_EQ(gEngine.playing, 1);
    ASSERT_EQ(Deinitialize(&control), S_OK);
    EXPECT_EQ(decoder->shutDownCalls, 1);

    Init();
    EXPECT_EQ(LoadedDecoders(), 0);
    AddTracks({Track("c.etd", "title=C")});
    Play();
    // Nothing from the first session is expected here. Without a decoder, codes 101 and 102 come
    // where a successful Play gives 4.
    EXPECT_EQ(log, (Events{Msg(1), Msg(101), Msg(102)}));
    EXPECT_EQ(gEngine.playing, 0);
}

} // namespace
} // namespace engine_testing
