/*
 * Gives a test its own Plugins folder for the module host to load from, and a hidden window that
 * records the messages posted to it. A module copied in is loaded at once, so a test can set up
 * its state before LoadAll hands the same file to the host. Both classes publish themselves
 * through the global gEngine, so only one of each can be in effect at a time.
 */
#include "tests/modules/plugin_folder.h"

#include <cstring>
#include <stdexcept>

#include "engine/engine_state.h"
#include "engine/text.h"
#include "modules/module_host.h"

using namespace testing_support;

PluginFolder::PluginFolder() {
    folder_.MakeDir("Plugins");
    CopyText(gEngine.moduleFolder, sizeof gEngine.moduleFolder, folder_.Path().c_str());
}

// The host drops its modules first, while held_ still keeps them mapped. folder_ is destroyed
// after this body, once the references held here are gone.
PluginFolder::~PluginFolder() {
    UnloadDecoderModules();
    UnloadOutputModules();
    ForgetModuleTables();
    for (const Held& held : held_) FreeLibrary(held.module);
    gEngine.moduleFolder[0] = '\0';
}

std::string PluginFolder::PluginPath(const std::string& fileName) const {
    return folder_.Path() + "\\Plugins\\" + fileName;
}

// The extra reference keeps state pointers into the module valid after the host unloads it, until
// Release or the destructor.
HMODULE PluginFolder::Hold(const std::string& fileName) {
    HMODULE module = LoadLibraryA(PluginPath(fileName).c_str());
    if (!module) throw std::runtime_error("cannot load " + fileName);
    held_.push_back({fileName, module});
    return module;
}

void PluginFolder::AddFile(const std::string& builtName, const std::string& fileName) {
    CopyFileTo(BuiltFile(builtName), PluginPath(fileName));
}

template <typename State>
static State* StateOf(HMODULE module, const char* exportName) {
    using Getter = State*(TUNARI_CALL*)(void);
    // The state lives inside the module, so the pointer dies with the last reference to it.
    FARPROC proc = GetProcAddress(module, exportName);
    if (!proc) throw std::runtime_error("test module without state export");
    return reinterpret_cast<Getter>(reinterpret_cast<void (*)()>(proc))();
}

TestDecoderState* PluginFolder::AddDecoder(const std::string& fileName) {
    AddFile("tunari_test_decoder.dll", fileName);
    return StateOf<TestDecoderState>(Hold(fileName), TEST_DECODER_STATE_EXPORT);
}

TestOutputState* PluginFolder::AddOutput(const std::string& fileName) {
    AddFile("tunari_test_output.dll", fileName);
    return StateOf<TestOutputState>(Hold(fileName), TEST_OUTPUT_STATE_EXPORT);
}

void PluginFolder::LoadAll() {
    LoadDecoderModules();
    LoadOutputModules();
}

void PluginFolder::Release(const std::string& fileName) {
    for (auto at = held_.begin(); at != held_.end(); ++at) {
        if (at->fileName == fileName) {
            FreeLibrary(at->module);
            // erase invalidates the iterator, so the loop must end here.
            held_.erase(at);
            return;
        }
    }
}

bool PluginFolder::IsLoaded(const std::string& fileName) const {
    return GetModuleHandleA(PluginPath(fileName).c_str()) != nullptr;
}

void SetExtensionList(TestDecoderState* state, const std::string& texts) {
    // Two more bytes are needed for the closing empty text: "wav" and "Wave" with their NULs take
    // 9 bytes, and the end marks go to 9 and 10.
    if (texts.size() + 2 > sizeof state->extensions) throw std::runtime_error("extension list too long");
    std::memcpy(state->extensions, texts.data(), texts.size());
    state->extensions[texts.size()] = '\0';
    state->extensions[texts.size() + 1] = '\0';
}

MessageRecorder::MessageRecorder() {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = Procedure;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "TunariTestMessageRecorder";
    // Registration fails for a second recorder, harmlessly, because the class from the first one
    // remains.
    RegisterClassA(&windowClass);
    window_ = CreateWindowExA(0, windowClass.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              windowClass.hInstance, this);
    if (!window_) throw std::runtime_error("cannot create the message window");
    // Messages sent during creation find no user data yet and go to DefWindowProcA.
    SetWindowLongPtrA(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    gEngine.messageWindow = window_;
}

MessageRecorder::~MessageRecorder() {
    gEngine.messageWindow = nullptr;
    DestroyWindow(window_);
}

void MessageRecorder::Pump() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
}

LRESULT CALLBACK MessageRecorder::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<MessageRecorder*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    // Relies on the engine's message numbers being consecutive from kMsgTrackEnded to kMsgStatus.
    if (self && message >= kMsgTrackEnded && message <= kMsgStatus) {
        self->messages_.push_back({message, wParam, lParam});
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}
