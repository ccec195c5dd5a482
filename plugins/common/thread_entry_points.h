// The decoder entry points that only hand the call on to the module's playback thread, for a
// module that reaches its thread through Thread() (null before initialise() and after
// shutDown()). Guarded like every entry point: no exception leaves them.
#pragma once

#include "sdk/tunari_module.h"
#include "plugins/common/entry_guard.h"
#include "plugins/common/playback_thread.h"

namespace tunari_plugin {

template <PlaybackThread *(*Thread)()>
struct ThreadEntryPoints {
    static void TUNARI_CALL Pause() { Forward([](PlaybackThread &thread) { thread.Pause(); }); }
    static void TUNARI_CALL Resume() { Forward([](PlaybackThread &thread) { thread.Resume(); }); }
    static void TUNARI_CALL Seek(int ms) { Forward([=](PlaybackThread &thread) { thread.Seek(ms); }); }
    static void TUNARI_CALL SetVolume(int volume) { Forward([=](PlaybackThread &thread) { thread.SetVolume(volume); }); }
    static void TUNARI_CALL SetBalance(int balance) { Forward([=](PlaybackThread &thread) { thread.SetPan(balance); }); }
    static int TUNARI_CALL OutputTime()
    {
        return GuardedCall(0, [] { return Thread() ? Thread()->OutputTimeMs() : 0; });
    }

    // Sets these in the module's record.
    static void Fill(TunariInModule &record)
    {
        record.pause = Pause;
        record.resume = Resume;
        record.seek = Seek;
        record.setVolume = SetVolume;
        record.setBalance = SetBalance;
        record.outputTime = OutputTime;
    }

private:
    template <typename Call>
    static void Forward(Call call)
    {
        GuardedCall([&] {
            if (PlaybackThread *thread = Thread())
                call(*thread);
        });
    }
};

} // namespace tunari_plugin
