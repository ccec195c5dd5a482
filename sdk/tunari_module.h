/*
 * The TunariX module contract: what a decoder module (IN_*.DLL) and an output module
 * (OUT_*.DLL) in the host's Plugins folder offer, and what the host gives them.
 *
 * For 32-bit and 64-bit code alike: a module is built for the host's bitness (a 64-bit
 * host skips a 32-bit module and the other way round). Each field keeps its C type, so in
 * 32-bit code every field is 4 bytes and in 64-bit code pointers, handles and function
 * pointers are 8 bytes, each field at its natural place; the reserved fields are pointers,
 * so they grow too. Beside each field stand its byte offset in 32-bit code and then in
 * 64-bit code ("8/16"); both tables are checked below at compile time. Every function,
 * in either direction, uses the C calling convention. Text is NUL-terminated ANSI text in
 * the system code page.
 *
 * "host fills" fields are written by the host (when, is noted at each field); a module
 * never relies on what it put there itself. "module fills" fields are set by the module
 * and read by the host. Fields marked "reserved" belong to the module: the host never
 * reads nor writes them. The host calls module functions only on the control's thread.
 * sdk/README.md describes the whole life of a module.
 */
#ifndef TUNARI_MODULE_H
#define TUNARI_MODULE_H

#include <windows.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TUNARI_CALL __cdecl

/* Versions. The host takes a decoder record whose version is 257 or less; exactly 257
 * also has the fields from offset 152/304 on (any smaller version: the record ends at
 * 152/304, and the host neither reads nor writes beyond). An output record must be
 * exactly 16. */
#define TUNARI_IN_VERSION_BASIC    256
#define TUNARI_IN_VERSION_EXTENDED 257
#define TUNARI_OUT_VERSION         16

/* Exports, each a function without arguments returning the module's record (or null).
 * The record belongs to the module and stays valid while the file is loaded. */
#define TUNARI_IN_EXPORT_NAME  "tunariGetInModule2"
#define TUNARI_OUT_EXPORT_NAME "tunariGetOutModule"

/* Messages understood by the window the host wrote into a decoder record (offset 8/16). */
#define TUNARI_WM_TRACK_ENDED 1026 /* posted, no arguments: the track has ended; the
                                    * only way the host learns it */
#define TUNARI_WM_EVENT       1027 /* wParam: event code, fired as TunariMsgEvent(code);
                                    * the launch-address callback posts it with code 3 */
#define TUNARI_WM_STATUS      1028 /* wParam: status code, lParam: value; the status
                                    * callback sends it */

/* The extension list and every function the host calls must be set: the host skips a
 * decoder record with a null extension list or a null initialise, shutDown, fileInfo,
 * claims, play, pause, resume, stop, trackLength, outputTime, seek, setVolume or
 * setBalance, and an output record with a null initialise, shutDown, open or close.
 * Only headerInfo may be null. */

/* Decoder flags (offset 24/48). Bits 1 and 2 are cleared by the host at load. */
#define TUNARI_IN_USES_OUTPUT 0x1 /* audio goes through the output record at offset 148/296 */
#define TUNARI_IN_CLEARED_AT_LOAD 0x6 /* bits 1 and 2, which the host clears */

/* Host callbacks. They may be called from the decoder's own thread. */
/* Each of the first three that is not -1 replaces the host's stored bitrate, sample rate
 * or channel count (what GetCurrentFileInfos reports); the fourth has no effect. */
typedef void (TUNARI_CALL *TunariStreamInfoFn)(int bitrate, int sampleRate, int channels, int unused);
/* Hands an address to the container: the host canonicalises and keeps it, then posts
 * event 3 for it, and returns without waiting for delivery. */
typedef void (TUNARI_CALL *TunariLaunchUrlFn)(const char *address);
/* Relays a status notice (code, value) to the container as TunariStatus(code, value),
 * or as TunariMsgEvent(4) for code 210; blocks until the host has delivered it and
 * returns 0. */
typedef int (TUNARI_CALL *TunariStatusFn)(int code, int value);

struct TunariOutModule;

typedef struct TunariInModule {
    int version;                  /*   0/0 module fills: 257 (or less, see above) */
    void *reserved4;              /*   4/8 */
    HWND window;                  /*   8/16 host fills at load, and again when it selects the
                                   *     module while this is null: post
                                   *     TUNARI_WM_TRACK_ENDED here */
    HINSTANCE instance;           /*  12/24 host fills at load: the module file's instance */
    const char *extensions;       /*  16/32 module fills, never null: pairs of texts, first the
                                   *     extensions separated by ";" (each at most 15
                                   *     characters, no dots), then a description; an empty
                                   *     extension text ends the list, and a pair with an
                                   *     empty description is the last one */
    void *reserved20;             /*  20/40 */
    int flags;                    /*  24/48 module fills, TUNARI_IN_* bits; the host clears
                                   *     bits 1 and 2 at load */
    void *reserved28;             /*  28/56 */
    void *reserved32;             /*  32/64 */
    /* 36/72: called once at load, after the host filled its fields (streamInfo is still null
     * then). It has no result: the host reads nothing back. */
    void (TUNARI_CALL *initialise)(void);
    void (TUNARI_CALL *shutDown)(void); /*  40/80 called once before the file is unloaded */
    /*  44/88: title into a buffer of 2048 bytes, length in milliseconds into *lengthMs (preset
     * to -1 by the host, left -1 when unknown; lengthMs may be null). A null or empty name
     * asks about the item being played now. */
    void (TUNARI_CALL *fileInfo)(const char *name, char *title, int *lengthMs);
    void *reserved48;             /*  48/96 */
    int (TUNARI_CALL *claims)(const char *name); /* 52/104 not 0 when the module plays the name */
    /*  56/112: starts playing and returns at once, without waiting for the track to end.
     * 0: started. Any other value is a failure: -1 lets the host skip to the next entry
     * (event 102); -31337 (event 100), 1 and 2 (no event), and any other value (event
     * 102) leave playback stopped. */
    int (TUNARI_CALL *play)(const char *name);
    void (TUNARI_CALL *pause)(void);       /*  60/120 */
    void (TUNARI_CALL *resume)(void);      /*  64/128 */
    void *reserved68;                      /*  68/136 */
    void (TUNARI_CALL *stop)(void);        /*  72/144 */
    int (TUNARI_CALL *trackLength)(void);  /*  76/152 milliseconds */
    int (TUNARI_CALL *outputTime)(void);   /*  80/160 playing position in milliseconds */
    void (TUNARI_CALL *seek)(int ms);      /*  84/168 */
    void (TUNARI_CALL *setVolume)(int volume);   /*  88/176 0-255, or whatever a script passed */
    void (TUNARI_CALL *setBalance)(int balance); /*  92/184 the host always passes 0 */
    /*  96..136/192..272 host fills with stubs that do no work, one per pointer-sized slot.
     * In slot order they return: nothing, nothing, nothing, 1, 0, nothing, 0, 0, nothing,
     * 0, and (the last, at 136/272) their second argument. */
    void *serviceSlots[11];
    void *reserved140;            /* 140/280 */
    TunariStreamInfoFn streamInfo;     /* 144/288 host fills: null before initialise(), the
                                        *     host's callback after it */
    struct TunariOutModule *output;    /* 148/296 host fills each time it selects the module to
                                        *     play: the output to write through when bit 0
                                        *     of flags is set, otherwise null */
    /* 152/304 (version 257, may be null): tag and header information. Text buffers hold 32
     * bytes each (year 8), NUL included; never write more. The host sets the four numbers
     * to 0 before the call. The result is not 0 when there is information for the name. */
    int (TUNARI_CALL *headerInfo)(const char *name, char *title, char *artist, char *album,
                                  char *comment, char *year, char *genre, int *bitrate,
                                  int *sampleRate, int *stereo, int *vbr);
    TunariLaunchUrlFn launchUrl;  /* 156/312 host fills (version 257 only) */
    TunariStatusFn status;        /* 160/320 host fills (version 257 only) */
} TunariInModule;

#define TUNARI_HEADER_TEXT_SIZE 32
#define TUNARI_HEADER_YEAR_SIZE 8
#define TUNARI_FILEINFO_TITLE_SIZE 2048

/*
 * Output record. The host calls only initialise, shutDown, and open/close for its probe
 * (open(44100, 2, 16, -1, -1)); everything from offset 44 on is called by decoders.
 * A decoder that uses the output opens it in play(), writes from its own thread, and
 * closes it in stop(). All calls for one open()..close() come from the decoder, which
 * never calls two of them at the same time (it serialises its threads' calls itself);
 * none of them blocks for longer than a device call takes, except an open() of another
 * format while the tail of the stream before still plays (it waits for that tail).
 *
 * Times are in milliseconds on one clock per open(): it starts at 0 at open(), runs only
 * while audio is being heard (not while paused or starved), and flush(ms) sets it to ms.
 * Byte counts are always whole sample frames of the opened format.
 */
typedef struct TunariOutModule {
    int version;                /*  0/0 module fills: 16 */
    void *reserved4;            /*  4/8 */
    char *fileName;             /*  8/16 host fills at load: its own copy (GlobalAlloc) of the
                                 *    module file's name as the directory search found it,
                                 *    replacing whatever the module put here */
    HWND window;                /* 12/24 host fills when it probes the module and whenever it
                                 *    attaches the module to a decoder */
    HINSTANCE instance;         /* 16/32 host fills at load */
    void *reserved20;           /* 20/40 */
    void *reserved24;           /* 24/48 */
    void (TUNARI_CALL *initialise)(void); /* 28/56 once at load, after fileName and instance are filled; no result */
    void (TUNARI_CALL *shutDown)(void);  /* 32/64 */
    /* 36/72: opens the device for signed little-endian PCM (unsigned for 8 bits) of the given
     * format: bitsPerSample 8, 16, 24 or 32, 1 to 8 channels, interleaved. The last two
     * are a buffer length and a prebuffer length in milliseconds, -1 for the module's own
     * choice. A result below 0 means the device cannot be opened (nothing stays open);
     * otherwise it is the latency in ms. Opening while open closes the earlier stream.
     * Volume 255 and pan 0 apply until set; at full volume and centred the bytes reach
     * the device unchanged. */
    int (TUNARI_CALL *open)(int sampleRate, int channels, int bitsPerSample,
                            int bufferMs, int prebufferMs);
    /* 40/80: ends the stream and releases the device. Audio queued while paused is discarded
     * at once, and so is the stream after a flush() with nothing written since (a decoder
     * stopped early calls flush(0), then close()). Other queued audio may first be played
     * out (ours play it, and an open() of the same format soon after continues the same
     * device stream, so the next track follows without a gap). Harmless when not open. */
    void (TUNARI_CALL *close)(void);
    /* 44/88: queues whole sample frames; never blocks. 0 when all bytes were taken, 1 when
     * none were (more than canWrite() offered, not open, or bytes not whole frames).
     * Audio starts playing as soon as it is written (unless paused). */
    int (TUNARI_CALL *write)(const char *data, int bytes);
    /* 48/96: bytes, whole frames, that write() takes now without refusing; 0 when full or
     * not open. Also the call that keeps the device fed: a decoder that waits for room
     * calls it at least every few tens of ms. */
    int (TUNARI_CALL *canWrite)(void);
    /* 52/104: not 0 while queued audio is still to be heard (also while paused with audio
     * queued); 0 once everything written has been heard, or when not open. Asking it
     * also sends on any partly filled device block, so the tail of the stream is played:
     * a decoder at its end asks it after its last write (ours then post track-ended and
     * leave the tail to the output; one that polls until 0 first joins tracks with a gap). */
    int (TUNARI_CALL *isPlaying)(void);
    /* 56/112: not 0 pauses, 0 resumes; returns the previous state (1 paused, 0 not). Queued
     * audio is kept; write() still takes data while paused up to the buffer's size, and
     * flush() keeps the pause: nothing is heard, and outputTime() reads the flushed-to
     * position, until pause(0). */
    int (TUNARI_CALL *pause)(int paused);
    /* 60/120: 0 (silent) to 255 (unchanged); values outside are clamped. */
    void (TUNARI_CALL *setVolume)(int volume);
    /* 64/128: -128 (left only) to 127 (right only), 0 centred; values outside are clamped. */
    void (TUNARI_CALL *setPan)(int pan);
    /* 68/136: discards everything queued, keeps the pause state, and sets the clock to ms
     * (the position the decoder has sought to). */
    void (TUNARI_CALL *flush)(int ms);
    /* 72/144: the clock: ms of audio heard since open(), plus the last flush() position. */
    int (TUNARI_CALL *outputTime)(void);
    /* 76/152: ms of audio written since open(), plus the last flush() position
     * (writtenTime() - outputTime() is what is queued). */
    int (TUNARI_CALL *writtenTime)(void);
} TunariOutModule;

typedef TunariInModule *(TUNARI_CALL *TunariGetInModuleFn)(void);
typedef TunariOutModule *(TUNARI_CALL *TunariGetOutModuleFn)(void);

#ifdef __cplusplus
#define TUNARI_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define TUNARI_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

/* TUNARI_AT(offset32, offset64): the offset for the bitness being compiled. */
#ifdef _WIN64
#define TUNARI_AT(offset32, offset64) (offset64)
#else
#define TUNARI_AT(offset32, offset64) (offset32)
#endif

TUNARI_STATIC_ASSERT(sizeof(void *) == TUNARI_AT(4, 8), "pointers of the bitness being compiled");
TUNARI_STATIC_ASSERT(offsetof(TunariInModule, version) == TUNARI_AT(0, 0), "version at 0/0");
TUNARI_STATIC_ASSERT(offsetof(TunariInModule, window) == TUNARI_AT(8, 16), "window at 8/16");
TUNARI_STATIC_ASSERT(offsetof(TunariInModule, instance) == TUNARI_AT(12, 24), "instance at 12/24");
TUNARI_STATIC_ASSERT(offsetof(TunariInModule, extensions) == TUNARI_AT(16, 32), "extensions at 16/32");
TUNARI_STATIC_ASSERT(offsetof(TunariInModule, flags) == TUNARI_AT(24, 48), "flags at 24/48");
TUNARI_STATIC_ASSERT(offsetof(TunariInModule, initialise) == TUNARI_AT(36, 72), "initialise at 36/72");
TUNARI_STATIC_ASSERT(offsetof(TunariInModule, shutDown) == TUNARI_AT(40, 80), "shutDown at 40/80");
TUNARI_STATIC_ASSERT(offsetof(TunariInModule, fileInfo) == TUNARI_AT(44, 88), "fileInfo at 44/88");
TUNARI_STATIC_ASSERT(offsetof(TunariInModule, claims) == TUNARI_AT(52, 104), "claims at 52/104");
TUNARI_STATIC_ASSERT(offsetof(TunariInModule, play) == TUNARI_AT(56, 112), "play at 56/112");
TUNARI_STATIC_ASSERT(offsetof(TunariInModule, pause) == TUNARI_AT(60, 120), "pause at 60/120");
TUNARI_STATIC_ASSERT(offsetof(TunariInModule, resume) == TUNARI_AT(64, 128), "resume at 64/128");
TUNARI_STATIC_ASSERT(offsetof(TunariInModule, stop) == TUNARI_AT(72, 144), "stop at 72/144");
TUNARI_STATIC_ASSERT(offsetof(TunariInModule, trackLength) == TUNARI_AT(76, 152), "trackLength at 76/152");
TUNARI_STATIC_ASSERT(offsetof(TunariInModule, outputTime) == TUNARI_AT(80, 160), "outputTime at 80/160");
TUNARI_STATIC_ASSERT(offsetof(TunariInModule, seek) == TUNARI_AT(84, 168), "seek at 84/168");
TUNARI_STATIC_ASSERT(offsetof(TunariInModule, setVolume) == TUNARI_AT(88, 176), "setVolume at 88/176");
TUNARI_STATIC_ASSERT(offsetof(TunariInModule, setBalance) == TUNARI_AT(92, 184), "setBalance at 92/184");
TUNARI_STATIC_ASSERT(offsetof(TunariInModule, serviceSlots) == TUNARI_AT(96, 192), "service slots at 96/192");
TUNARI_STATIC_ASSERT(offsetof(TunariInModule, streamInfo) == TUNARI_AT(144, 288), "streamInfo at 144/288");
TUNARI_STATIC_ASSERT(offsetof(TunariInModule, output) == TUNARI_AT(148, 296), "output at 148/296");
TUNARI_STATIC_ASSERT(offsetof(TunariInModule, headerInfo) == TUNARI_AT(152, 304), "headerInfo at 152/304");
TUNARI_STATIC_ASSERT(offsetof(TunariInModule, launchUrl) == TUNARI_AT(156, 312), "launchUrl at 156/312");
TUNARI_STATIC_ASSERT(offsetof(TunariInModule, status) == TUNARI_AT(160, 320), "status at 160/320");
TUNARI_STATIC_ASSERT(sizeof(TunariInModule) == TUNARI_AT(164, 328), "decoder record is 164/328 bytes");

TUNARI_STATIC_ASSERT(offsetof(TunariOutModule, version) == TUNARI_AT(0, 0), "version at 0/0");
TUNARI_STATIC_ASSERT(offsetof(TunariOutModule, fileName) == TUNARI_AT(8, 16), "fileName at 8/16");
TUNARI_STATIC_ASSERT(offsetof(TunariOutModule, window) == TUNARI_AT(12, 24), "window at 12/24");
TUNARI_STATIC_ASSERT(offsetof(TunariOutModule, instance) == TUNARI_AT(16, 32), "instance at 16/32");
TUNARI_STATIC_ASSERT(offsetof(TunariOutModule, initialise) == TUNARI_AT(28, 56), "initialise at 28/56");
TUNARI_STATIC_ASSERT(offsetof(TunariOutModule, shutDown) == TUNARI_AT(32, 64), "shutDown at 32/64");
TUNARI_STATIC_ASSERT(offsetof(TunariOutModule, open) == TUNARI_AT(36, 72), "open at 36/72");
TUNARI_STATIC_ASSERT(offsetof(TunariOutModule, close) == TUNARI_AT(40, 80), "close at 40/80");
TUNARI_STATIC_ASSERT(offsetof(TunariOutModule, write) == TUNARI_AT(44, 88), "write at 44/88");
TUNARI_STATIC_ASSERT(offsetof(TunariOutModule, canWrite) == TUNARI_AT(48, 96), "canWrite at 48/96");
TUNARI_STATIC_ASSERT(offsetof(TunariOutModule, isPlaying) == TUNARI_AT(52, 104), "isPlaying at 52/104");
TUNARI_STATIC_ASSERT(offsetof(TunariOutModule, pause) == TUNARI_AT(56, 112), "pause at 56/112");
TUNARI_STATIC_ASSERT(offsetof(TunariOutModule, setVolume) == TUNARI_AT(60, 120), "setVolume at 60/120");
TUNARI_STATIC_ASSERT(offsetof(TunariOutModule, setPan) == TUNARI_AT(64, 128), "setPan at 64/128");
TUNARI_STATIC_ASSERT(offsetof(TunariOutModule, flush) == TUNARI_AT(68, 136), "flush at 68/136");
TUNARI_STATIC_ASSERT(offsetof(TunariOutModule, outputTime) == TUNARI_AT(72, 144), "outputTime at 72/144");
TUNARI_STATIC_ASSERT(offsetof(TunariOutModule, writtenTime) == TUNARI_AT(76, 152), "writtenTime at 76/152");
TUNARI_STATIC_ASSERT(sizeof(TunariOutModule) == TUNARI_AT(80, 160), "output record is 80/160 bytes");

#ifdef __cplusplus
}
#endif

#endif /* TUNARI_MODULE_H */
