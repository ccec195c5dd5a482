// A decoder thread calls the launch-address and status callbacks 100,000 times while the
// control's thread plays, stops and reads GetURLToLaunch. Every address read must be one of
// the addresses written, whole; no wait may run into its limit; every event must arrive on
// the control's thread, and every notice must arrive: each status call as its event, each
// launch address as a code 3.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tests/control/control_harness.h"
#include "tests/reliability/late_bound.h"

using testing_support::PumpMessagesUntil;
using testing_support::WriteFile;

namespace {

constexpr long kCalls = 100000;

// Already canonical, so the callback stores each as it is; lengths from 22 to 16,000.
std::vector<std::string> Addresses() {
    std::vector<std::string> addresses;
    for (size_t length : {22u, 300u, 4999u, 16000u}) {
        std::string address = "http://host.example/";
        address += std::string(length - address.size(), 'a' + char(addresses.size()));
        addresses.push_back(address);
    }
    return addresses;
}

TEST(CallbackStormTest, NoTornAddressNoDeadlockEveryEventOnTheControlsThread) {
    OleScope ole;
    ControlInstall install;
    TestDecoderState* storm = install.AddTestDecoder("IN_STORM.DLL");
    storm->playMode = TEST_PLAY_STORM;
    storm->quiet = 1;
    std::strcpy(storm->claimSuffix, ".storm");
    const std::vector<std::string> addresses = Addresses();
    for (size_t i = 0; i < addresses.size(); ++i) storm->stormAddresses[i] = addresses[i].c_str();
    std::vector<std::wstring> known;
    for (const std::string& address : addresses) known.push_back(Wide(address));
    known.push_back(L""); // before the first address arrives

    EventLog events; // outlives the control that holds it
    events.keepCodes = false;
    ComPtr<ITunariX> control = install.CreateControl();
    ConnectEvents(control.Get(), &events);
    long reads = 0, torn = 0;
    const auto readAddress = [&] {
        Variant url;
        control->GetURLToLaunch(&url);
        ++reads;
        if (std::find(known.begin(), known.end(), url.Text()) == known.end()) ++torn;
    };
    long launchEvents = 0;
    events.handler = [&](DISPID id, LONG code, LONG) {
        if (id == 1 && code == 3) {
            ++launchEvents;
            readAddress();
        }
    };
    ASSERT_EQ(S_OK, control->Initialize());
    const std::string track = install.Folder() / "a.storm";
    WriteFile(track, "x");
    control->AppendFileToPlaylist(Bstr(Wide(track).c_str()));

    // One storm alone first: the address read back is the one written.
    storm->stormCalls = 1;
    control->Play();
    ASSERT_TRUE(PumpMessagesUntil([&] { return launchEvents == 1; }));
    control->Stop();
    Variant first;
    control->GetURLToLaunch(&first);
    EXPECT_EQ(first.Text(), known[0]);

    // Then plays of varying length, each stopped while its thread is still calling.
    storm->stormCalls = kCalls;
    int plays = 0;
    while (storm->launchCalls + storm->statusCalls < kCalls) {
        const long startedAt = storm->launchCalls + storm->statusCalls;
        const long stopAfter = 100 + (plays * 997) % 4000;
        control->Play();
        ++plays;
        const bool reached = PumpMessagesUntil([&] {
            readAddress();
            return storm->launchCalls + storm->statusCalls - startedAt >= stopAfter;
        }, 20000);
        ASSERT_TRUE(reached) << "the decoder's thread stopped calling";
        control->Stop();
    }
    // Posted notices still on their way are delivered, then nothing is missing.
    ASSERT_TRUE(PumpMessagesUntil([&] { return launchEvents >= storm->launchCalls; }, 20000));
    DispatchQueued();
    const long calls = storm->launchCalls + storm->statusCalls;
    std::printf("[storm] %ld callbacks (%ld launch, %ld status) over %d plays; %ld addresses read, %ld events\n",
                calls, long(storm->launchCalls), long(storm->statusCalls), plays, reads, long(events.events));

    EXPECT_EQ(torn, 0) << "of " << reads << " reads";
    EXPECT_EQ(storm->waitTimeouts, 0);
    EXPECT_EQ(events.offThread, 0);
    EXPECT_EQ(launchEvents, storm->launchCalls);
    EXPECT_EQ(events.statusEvents, storm->statusCalls);
    EXPECT_EQ(S_OK, control->Deinitialize());
}

} // namespace
