// End-to-end audio tests through the registered control: TunariX.DLL created by its
// ProgID, an event sink connected through IConnectionPointContainer, and the messages of
// the test's thread pumped while it plays.
//
// For other test programs (the MPEG tests, for example): add them in CMakeLists.txt with
//   tunari_add_audio_test(NAME E2E SOURCES your_e2e_test.cpp)
// E2E runs the program in the audio prefix, in which a setup test has registered the
// install folder's TunariX.DLL (its Plugins folder holds every module we ship, IN_MPEG.DLL
// included), and links this harness. Then:
//   ControlSession session;            // CoInitialize, create, connect, Initialize
//   session->put_Volume(255);          // volume 255 leaves the samples unchanged
//   session.Append(path); session.PlayToEnd();   // returns false on a timeout
//   session.Events()                    // the TunariMsgEvent codes so far
#pragma once

#include "tests/plugins/audio_harness.h"

#include "control/TunariX.h"
#include "control/com_ptr.h"
#include "tests/support/com_test_support.h"

#include <string>
#include <vector>

namespace audio_test {

class ControlSession {
public:
    ControlSession();  // throws when the control cannot be created or initialised
    ~ControlSession(); // Stop, Deinitialize, disconnect, release
    ControlSession(const ControlSession &) = delete;
    ControlSession &operator=(const ControlSession &) = delete;

    ITunariX *operator->() const { return control_.Get(); }
    void Append(const std::string &path);
    // Play, then pumps messages until the playlist has played out (Status 0 after a
    // track-end event, code 5) or timeoutMs has passed.
    bool PlayToEnd(DWORD timeoutMs = 30000);
    // Pumps messages until the control reports stopped after a track end.
    bool WaitForEnd(DWORD timeoutMs = 30000);
    const std::vector<long> &Events() const { return sink_.MsgEvents(); }
    const std::vector<testing_support::HeardEvent> &Heard() const { return sink_.Heard(); } // both events
    testing_support::RecordingSink &Sink() { return sink_; }
    long StatusNow() const;

private:
    testing_support::RecordingSink sink_; // outlives the control, whose connection point held it
    ComPtr<ITunariX> control_;
    DWORD cookie_ = 0;
};

} // namespace audio_test
