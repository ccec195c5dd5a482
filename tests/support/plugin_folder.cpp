#include "tests/support/plugin_folder.h"

#include <cstring>
#include <stdexcept>

#include "core/codes.h"
#include "core/engine_state.h"
#include "core/text.h"
#include "modules/module_host.h"

using namespace testing_support;

PluginFolder::PluginFolder() {
    folder_.MakeDir("Plugins");
    CopyText(gEngine.moduleFolder, sizeof gEngine.moduleFolder, folder_.Path().c_str());
}

// The host lets go of its modules first, then the test's handles are dropped. folder_ is destroyed
// after this body, and Windows does not delete a DLL that is still loaded.
PluginFolder::~PluginFolder() {
    UnloadDecoderModules();
    UnloadOutputModules();
    ForgetModuleTables();
    held_.clear();
    gEngine.moduleFolder[0] = '\0';
}

std::string PluginFolder::PluginPath(const std::string& fileName) const {
    return folder_.Path() + "\\Plugins\\" + fileName;
}

HMODULE PluginFolder::Hold(const std::string& fileName) {
    held_.push_back({fileName, LoadedModule(PluginPath(fileName))});
    return held_.back().module.Handle();
}

void PluginFolder::AddFile(const std::string& builtName, const std::string& fileName) {
    CopyFileTo(BuiltFile(builtName), PluginPath(fileName));
}

TestDecoderState* PluginFolder::AddDecoder(const std::string& fileName) {
    AddFile("tunari_test_decoder.dll", fileName);
    return ExportedPointer<TestDecoderState>(Hold(fileName), TEST_DECODER_STATE_EXPORT);
}

TestOutputState* PluginFolder::AddOutput(const std::string& fileName) {
    AddFile("tunari_test_output.dll", fileName);
    return ExportedPointer<TestOutputState>(Hold(fileName), TEST_OUTPUT_STATE_EXPORT);
}

void PluginFolder::LoadAll() {
    LoadDecoderModules();
    LoadOutputModules();
}

// Once the last handle is gone, the state pointer for this file is no longer valid.
void PluginFolder::Release(const std::string& fileName) {
    for (auto at = held_.begin(); at != held_.end(); ++at) {
        if (at->fileName == fileName) {
            held_.erase(at);
            return;
        }
    }
}

bool PluginFolder::IsLoaded(const std::string& fileName) const {
    // GetModuleHandleA adds no reference, so asking does not keep the module loaded.
    return GetModuleHandleA(PluginPath(fileName).c_str()) != nullptr;
}

void SetExtensionList(TestDecoderState* state, const std::string& texts) {
    // Leaves room for two NULs: one ends the last text, the other is the empty text that ends the
    // list. With 512 bytes, texts may take up to 510.
    if (texts.size() + 2 > sizeof state->extensions) throw std::runtime_error("extension list too long");
    std::memcpy(state->extensions, texts.data(), texts.size());
    state->extensions[texts.size()] = '\0';
    state->extensions[texts.size() + 1] = '\0';
}

void PlayTrackFiles(TestDecoderState* state) {
    state->playMode = TEST_PLAY_TRACK_FILE;
    state->provideHeaderInfo = 1;
    CopyText(state->claimSuffix, sizeof state->claimSuffix, ".etd");
    SetExtensionList(state, std::string("etd\0Engine test tracks", 22));
}

MessageRecorder::MessageRecorder() : window_(kMsgTrackEnded, kMsgStatus) { gEngine.messageWindow = window_.Handle(); }

MessageRecorder::~MessageRecorder() { gEngine.messageWindow = nullptr; }

void MessageRecorder::Pump() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
}
