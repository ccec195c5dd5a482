// A module folder laid out for real: a temporary folder with a Plugins subfolder holding
// copies of the test decoder and output modules under the names a test chooses.
// gEngine.moduleFolder points at it while the object lives; at the end the host's tables
// are unloaded and emptied, and the test's own handles released.
#pragma once

#include <string>
#include <vector>

#include "tests/support/modules/test_modules.h"
#include "tests/support/test_support.h"

class PluginFolder {
public:
    PluginFolder();
    ~PluginFolder();
    PluginFolder(const PluginFolder&) = delete;
    PluginFolder& operator=(const PluginFolder&) = delete;

    // The full path the host forms for a file of Plugins.
    std::string PluginPath(const std::string& fileName) const;
    // Copies the test decoder as fileName and returns its state, to be set before loading.
    TestDecoderState* AddDecoder(const std::string& fileName);
    TestOutputState* AddOutput(const std::string& fileName);
    // Copies a built file into Plugins without loading it (e.g. a file without the export).
    void AddFile(const std::string& builtName, const std::string& fileName);
    // LoadDecoderModules and LoadOutputModules, as Initialize calls them.
    void LoadAll();
    // Releases the test's own handle of fileName: afterwards the file is loaded only when
    // the host still holds it.
    void Release(const std::string& fileName);
    bool IsLoaded(const std::string& fileName) const;

    const testing_support::TempDir& Folder() const { return folder_; }

private:
    HMODULE Hold(const std::string& fileName);

    testing_support::TempDir folder_;
    struct Held {
        std::string fileName;
        testing_support::LoadedModule module;
    };
    std::vector<Held> held_;
};

// Sets a decoder's extension list from texts separated by "\0" (the ending empty text is
// added), e.g. SetExtensionList(state, std::string("mp3;mp2\0MPEG audio", 18)).
void SetExtensionList(TestDecoderState* state, const std::string& texts);
// Sets a decoder to play ".etd" track files (TEST_PLAY_TRACK_FILE), with "etd" its extension.
void PlayTrackFiles(TestDecoderState* state);

// A message-only window that records the engine messages it receives (1026, 1027, 1028),
// set as gEngine.messageWindow while it lives.
class MessageRecorder {
public:
    MessageRecorder();
    ~MessageRecorder();
    HWND Window() const { return window_.Handle(); }
    const std::vector<testing_support::RecordingWindow::Message>& Messages() const { return window_.Messages(); }
    // Dispatches what is queued for this thread.
    void Pump();

private:
    testing_support::RecordingWindow window_;
};
