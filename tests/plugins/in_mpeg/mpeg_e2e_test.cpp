// MPEG audio through the registered control: IN_MPEG.DLL chosen by the engine, writing
// through out_zk.dll into the ALSA file sink; tag texts through the header-information
// methods; and the shipped hosts (tunari_play.exe, play_playlist.vbs) playing a playlist.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "tests/plugins/control_harness.h"
#include "tests/plugins/in_mpeg/mpeg_test_support.h"

namespace {

using namespace audio_test;
using mpeg_test::Fixture;
using testing_support::Bstr;
using testing_support::TempDir;
using testing_support::ReadFile;
using testing_support::Wide;

// The eleven out VARIANTs of the header-information methods.
struct HeaderVariants {
    // Index 0 is the flag that information was found, 1 to 6 are texts and 7 to 10 are numbers;
    // both header methods are called with the slots in this order.
    VARIANT v[11];
    // Each slot must be VT_EMPTY before the destructor clears it, since VariantClear on an
    // uninitialised VARIANT could free a garbage pointer.
    HeaderVariants() { for (VARIANT& x : v) VariantInit(&x); }
    ~HeaderVariants() { for (VARIANT& x : v) VariantClear(&x); }
    // Checks the type before touching bstrVal, so a slot of another type fails the comparison with
    // a readable text. Each wide character is narrowed to one char, which suits only ASCII tags
    // like those expected here.
    std::string Text(int i) const {
        if (v[i].vt != VT_BSTR) return "(not text)";
        std::wstring w(v[i].bstrVal, SysStringLen(v[i].bstrVal));
        return std::string(w.begin(), w.end());
    }
    // Takes either integer width; -999 stands for any other type and matches none of the expected
    // numbers.
    long Number(int i) const { return v[i].vt == VT_I2 ? v[i].iVal : v[i].vt == VT_I4 ? v[i].lVal : -999; }
};

void ExpectLameTags(const HeaderVariants& h) {
    EXPECT_EQ(h.Number(0), 1) << "is_infos";
    EXPECT_EQ(h.Text(1), "Tagged Title");
    EXPECT_EQ(h.Text(2), "Tag Artist");
    EXPECT_EQ(h.Text(3), "Tag Album");
    EXPECT_EQ(h.Text(4), "Tag comment");
    EXPECT_EQ(h.Text(5), "2021");
    EXPECT_EQ(h.Text(6), "Jazz");
    EXPECT_EQ(h.Number(7), 128);
    EXPECT_EQ(h.Number(8), 44100);
    EXPECT_EQ(h.Number(9), 1);
    EXPECT_EQ(h.Number(10), 0);
}

// Asks for the same tags by file name and then by playlist index, each time into fresh variants,
// so results left from the first call can't satisfy the second check.
TEST(MpegThroughControl, LameTagsComeBackFromBothHeaderMethods) {
    ControlSession session;
    std::string file = Fixture("tagged.mp3");
    HeaderVariants byName;
    VARIANT* v = byName.v;
    ASSERT_EQ(session->GetFileHeaderInfos(Bstr(Wide(file).c_str()), &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
                                          &v[6], &v[7], &v[8], &v[9], &v[10]), S_OK);
    ExpectLameTags(byName);

    session.Append(file);
    HeaderVariants byEntry;
    v = byEntry.v;
    ASSERT_EQ(session->GetPlaylistItemHeaderInfos(0, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
                                                  &v[6], &v[7], &v[8], &v[9], &v[10]), S_OK);
    ExpectLameTags(byEntry);
}

TEST(MpegThroughControl, ToneArrivesWithItsLengthAndFrequency) {
    ResetCapture();
    ControlSession session;
    session->put_Volume(255);
    session.Append(Fixture("tone_cbr.mp3"));
    ASSERT_TRUE(session.PlayToEnd());
    // The length check below allows 1152 + 4410 = 5562 frames either way, about 126 ms around the
    // expected 132300.
    std::string pcm = ReadCapture();
    // The output may pad its last block with silence; the tone itself lasts 3 s.
    EXPECT_NEAR(double(mpeg_test::Frames(pcm, 2)), 3 * 44100.0, 1152 + 44100 / 10);
    EXPECT_NEAR(mpeg_test::ToneHz(pcm, 2, 44100, 4410, 44100 * 2), 1000, 10);
    VARIANT bitrate, rate, stereo;
    ASSERT_EQ(session->GetCurrentFileInfos(&bitrate, &rate, &stereo), S_OK);
    // The bit rate and the stereo flag are read as 16-bit values, but the rate as a 32-bit one:
    // 44100 is above 32767, the largest signed 16-bit value.
    EXPECT_EQ(bitrate.iVal, 128);
    EXPECT_EQ(rate.lVal, 44100);
    EXPECT_EQ(stereo.iVal, 1);
}

// Two halves of one sine, encoded apart by lame: the encoder delay and padding trimmed and
// the device kept open across the track change, they arrive as one run of exactly the
// source's samples, each half as ffmpeg decodes it.
TEST(MpegThroughControl, HalvesOfOneToneJoinWithNothingMissingOrAdded) {
    std::string first = ReadFile(Fixture("join_a.mp3.s16")), second = ReadFile(Fixture("join_b.mp3.s16"));
    // Checks the references before anything plays, so a bad fixture isn't mistaken for a playback
    // fault. 44 is the size of the WAV header and 4 that of one 16-bit stereo frame.
    ASSERT_EQ(mpeg_test::Frames(first + second, 2), (ReadFile(Fixture("join.wav")).size() - 44) / 4)
        << "the reference decodes are not gapless";
    ResetCapture();
    ControlSession session;
    session->put_Volume(255);
    session.Append(Fixture("join_a.mp3"));
    session.Append(Fixture("join_b.mp3"));
    ASSERT_TRUE(session.PlayToEnd());
    // The sink starts its file afresh at each device open, so the capture can hold both halves
    // only if the device stayed open between them.
    mpeg_test::ExpectNearReference(first + second, ReadCapture(), 2, 4);
}

// ---- Hostile files, as a page could offer them, made from the fixtures ----

std::string Fixed(std::string bytes, size_t at, const std::string& with) {
    // Overwrites in place, so the length and all later offsets stay as they were. A patch that
    // would run past the end is dropped whole.
    if (at + with.size() <= bytes.size()) bytes.replace(at, with.size(), with);
    return bytes;
}

// Finds the tag in the first MPEG frame, which has "Info" or "Xing" as its mark. "Info" counts
// only below offset 400, as the same four letters may turn up later in the file.
size_t InfoAt(const std::string& file) {
    size_t at = file.find("Info");
    return at != std::string::npos && at < 400 ? at : file.find("Xing");
}

// Reads as 4294967295 in either byte order, so it serves both the big-endian Xing fields and the
// little-endian APE ones.
const std::string kAllOnes("\xFF\xFF\xFF\xFF", 4);

std::string InfoClaimsAllFrames() {
    std::string file = ReadFile(Fixture("mono_mpeg2.mp3"));
    // Offset 8 skips the four-byte mark and the four-byte flags and lands on the frame count.
    return Fixed(file, InfoAt(file) + 8, kAllOnes);
}

// Keeps the false frame count but leaves almost no audio behind it, hence the limit of 1 second
// for this case.
std::string InfoFrameCutTo168Bytes() { return InfoClaimsAllFrames().substr(0, 168); }

std::string XingCountsAndTableOfAnotherWorld() {
    std::string file = ReadFile(Fixture("sweep_vbr.mp3"));
    size_t at = InfoAt(file);
    // Eight bytes cover the frame count at offset 8 and the byte count at offset 12.
    file = Fixed(file, at + 8, kAllOnes + kAllOnes);
    // The 100-byte seek table follows at offset 16. With every entry 255, each percentage of the
    // track points to the same place near the end.
    return Fixed(file, at + 16, std::string(100, '\xFF'));
}

std::string Id3v2ClaimsItsMaximum() {
    // The size has seven bits per byte, so four times 7F means 268435455 bytes, far more than the
    // file holds. The explicit length 10 is needed because the literal contains zero bytes.
    return std::string("ID3\x04\x00\x00\x7F\x7F\x7F\x7F", 10) + ReadFile(Fixture("sweep_cbr.mp3"));
}

std::string ApeTagClaimsFourGigabytes() {
    // The footer is 32 bytes: mark, version 2000, size, item count, flags and eight reserved
    // bytes. The size is 4294967280, so adding the 32 bytes of a header in 32-bit arithmetic wraps
    // to 16.
    std::string footer = std::string("APETAGEX") + std::string("\xD0\x07\0\0", 4) + "\xF0\xFF\xFF\xFF" +
                         kAllOnes + std::string("\0\0\0\x80", 4) + std::string(8, '\0');
    return ReadFile(Fixture("sweep_cbr.mp3")) + footer;
}

std::string ApeItemsClaimMore() {
    // The item takes 4 + 4 + 5 + 1 + 1 = 15 bytes, yet its value length claims 4294967295. The
    // footer gives the true tag size, 15 + 32 = 47, so only the item's length and the item count
    // are false.
    std::string item = kAllOnes + std::string(4, '\0') + "Title" + '\0' + "x";
    std::string footer = std::string("APETAGEX") + std::string("\xD0\x07\0\0", 4) +
                         std::string(1, char(item.size() + 32)) + std::string(3, '\0') + kAllOnes +
                         std::string(12, '\0');
    return ReadFile(Fixture("sweep_cbr.mp3")) + item + footer;
}

std::string FreeFormatHeadersOverNoise() {
    std::string bytes;
    for (int i = 0; i < 40; ++i) {
        // A valid sync with bit rate index 0, free format: the header doesn't tell the frame's
        // size, so a decoder has to look for the next header.
        bytes += std::string("\xFF\xFB\x00\x00", 4);
        // The bytes depend only on i and j, so each run gets the same file. Neighbours differ by
        // 7, so inside a run FF is followed by 06, which can't pass for a frame sync.
        for (int j = 0; j < 600; ++j) bytes += char((i * 131 + j * 7) & 0xFF);
    }
    return bytes;
}

std::string EveryNinetySeventhByteFlipped() {
    std::string file = ReadFile(Fixture("sweep_vbr.mp3"));
    // XOR with a nonzero value changes each byte it touches. The first 97 bytes stay intact.
    for (size_t at = 97; at < file.size(); at += 97) file[at] = char(file[at] ^ 0x5A);
    return file;
}

std::string HeadersChangeFormatMidStream() {
    std::string file = ReadFile(Fixture("sweep_cbr_bare.mp3"));
    for (size_t at = 417 * 5; at + 4 < file.size(); at += 417 * 7)
        if (uint8_t(file[at]) == 0xFF) file[at + 2] = char(file[at + 2] ^ 0x0C); // another sample rate
    return file;
}

// Holds a function instead of the bytes, so the fixtures are read when the test runs and not while
// the cases are being registered.
struct HostileCase {
    const char* name;
    std::string (*make)();
    long maxSeconds; // the entry's length may be no longer than this
};

// GoogleTest finds this by argument lookup and prints the name instead of the struct's raw bytes.
void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

class HostileMpeg : public testing::TestWithParam<HostileCase> {};

// Played through the registered control, a hostile file does nothing worse than fail to
// start: either it plays to a clean end or the start fails, and the control goes on.
TEST_P(HostileMpeg, FailsToStartOrEndsCleanly) {
    const HostileCase& c = GetParam();
    TempDir dir;
    std::string file = dir / (std::string(c.name) + ".mp3");
    testing_support::WriteFile(file, c.make());
    ResetCapture();
    ControlSession session;
    session.Append(file);
    VARIANT name, title, length;
    VariantInit(&name); VariantInit(&title); VariantInit(&length);
    ASSERT_EQ(session->GetPlaylistItem(0, &name, &title, &length), S_OK);
    EXPECT_LE(length.lVal, c.maxSeconds);
    VariantClear(&name); VariantClear(&title);
    // The result isn't checked, because a refusal to start is an allowed outcome; the events below
    // decide.
    session->Play();
    // Needs both one of the two closing events and status 0. The whole event list is searched, as
    // other events may come after the closing one, and the 30 second limit turns a hang into a
    // failure.
    bool settled = testing_support::PumpMessagesUntil([&] {
        const std::vector<long>& events = session.Events();
        bool ended = false;
        for (long code : events) ended = ended || code == 5 || code == 102;
        return ended && session.StatusNow() == 0;
    }, 30000);
    EXPECT_TRUE(settled) << "neither a clean end nor a failed start";
    long items = 0;
    // The control must still answer after the bad file, and the entry must still be in the list.
    EXPECT_EQ(session->get_Nb_Playlist_Items(&items), S_OK);
    EXPECT_EQ(items, 1);
}

// The names become both test names and file names, so they must be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Files, HostileMpeg, testing::Values(
    HostileCase{"mpeg2_info_claims_all_frames", InfoClaimsAllFrames, 3},
    HostileCase{"info_frame_cut_to_168_bytes", InfoFrameCutTo168Bytes, 1},
    HostileCase{"xing_counts_and_table_of_another_world", XingCountsAndTableOfAnotherWorld, 2},
    HostileCase{"id3v2_claims_its_maximum", Id3v2ClaimsItsMaximum, 2},
    HostileCase{"ape_tag_claims_four_gigabytes", ApeTagClaimsFourGigabytes, 2},
    HostileCase{"ape_items_claim_more", ApeItemsClaimMore, 2},
    HostileCase{"free_format_headers_over_noise", FreeFormatHeadersOverNoise, 2},
    HostileCase{"every_97th_byte_flipped", EveryNinetySeventhByteFlipped, 2},
    HostileCase{"headers_change_format_mid_stream", HeadersChangeFormatMidStream, 2}),
    [](const testing::TestParamInfo<HostileCase>& info) { return info.param.name; });

// Runs a command line, its output into a file; returns the exit code (-1 when it did not end).
int RunProgram(const std::string& commandLine, const std::string& outputFile, std::string& output) {
    // TRUE makes the file handle inheritable; together with the inherit argument of CreateProcessA
    // it lets the child write to the file.
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE out = CreateFileA(outputFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = out;
    startup.hStdError = out;
    startup.hStdInput = nullptr;
    PROCESS_INFORMATION process = {};
    // CreateProcessA takes a writable buffer for the command line, hence the copy.
    std::string line = commandLine;
    BOOL started = CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                  &startup, &process);
    // The child has its own inherited handle, so the parent's is closed at once, whether or not
    // the start succeeded.
    CloseHandle(out);
    // A program that could not be started gives -2, distinct from the -1 of a timeout, and leaves
    // output as it was.
    if (!started) return -2;
    // Stays -1 unless the process ends within 60 seconds; after that it is terminated so that it
    // doesn't outlive the test.
    DWORD code = DWORD(-1);
    if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0)
        GetExitCodeProcess(process.hProcess, &code);
    else
        TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    output = testing_support::ReadFile(outputFile);
    return int(code);
}

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    // Moving on by one character counts overlapping matches too: "aa" is found twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

struct HostCase {
    const char* name;
    std::string (*commandLine)(const std::string& playlist);
    const char* started;  // what the host prints for each entry that starts
    const char* finished; // its last words at the end of the playlist
};

std::string PlayerCommand(const std::string& playlist) {
    // Both paths are quoted, since either may contain spaces.
    return "\"" + testing_support::BuiltFile("tunari_play.exe") + "\" \"" + playlist + "\"";
}

std::string ScriptCommand(const std::string& playlist) {
    std::string script = TUNARI_EXAMPLES_DIR "/play_playlist.vbs";
    // The macro's path and the literal joined to it use forward slashes; the script host is given
    // backslashes.
    for (char& c : script) if (c == '/') c = '\\';
    return "\"" + testing_support::BuiltFile("tunari_script.exe") + "\" --timeout 60 \"" + script + "\" \"" +
           playlist + "\"";
}

void PrintTo(const HostCase& c, std::ostream* os) { *os << c.name; }

class ShippedHost : public testing::TestWithParam<HostCase> {};

TEST_P(ShippedHost, PlaysATwoEntryPlaylistAndExitsAtItsEnd) {
    const HostCase& c = GetParam();
    TempDir dir;
    std::string playlist = dir / "two.m3u";
    testing_support::WriteFile(playlist, "#EXTM3U\r\n" + Fixture("tone_cbr.mp3") + "\r\n" +
                                             Fixture("mono_mpeg2.mp3") + "\r\n");
    std::string output;
    EXPECT_EQ(RunProgram(c.commandLine(playlist), dir / "output.txt", output), 0) << output;
    // Exactly two, so an entry that is skipped and one that starts twice both fail.
    EXPECT_EQ(Count(output, c.started), 2u) << output;
    EXPECT_NE(output.find(c.finished), std::string::npos) << output;
}

INSTANTIATE_TEST_SUITE_P(Hosts, ShippedHost, testing::Values(
    HostCase{"tunari_play", PlayerCommand, "event 4:", "end of the playlist"},
    HostCase{"play_playlist_vbs", ScriptCommand, "now playing:", "result: 2 of 2 entries played"}),
    [](const testing::TestParamInfo<HostCase>& info) { return info.param.name; });

// The console player leaves the control's Volume at 200, so what reaches the device is each
// sample scaled by 200/255 (to one step of rounding), not the decoded bytes.
TEST(ConsolePlayer, PlaysAtVolume200) {
    TempDir dir;
    std::string pcm = TonePcm16(44100, 2, 500, 440.0, 0.9);
    std::string wav = dir / "tone.wav";
    // PCM in a WAV file involves no lossy decoding, so the capture can be compared sample by
    // sample with the source.
    testing_support::WriteFile(wav, PcmWav(44100, 2, 16, pcm));
    ResetCapture();
    std::string output;
    ASSERT_EQ(RunProgram(PlayerCommand(wav), dir / "output.txt", output), 0) << output;
    std::string capture = ReadCapture();
    // The device may add silence at the end, so more is accepted; less would make the loop below
    // read past the capture.
    ASSERT_GE(capture.size(), pcm.size());
    int worst = 0;
    for (size_t i = 0; i + 1 < pcm.size(); i += 2) {
        // The mask stops a negative low byte from spreading its sign over the high one. Bytes 38
        // FF give FF38, which the cast to short turns into -200.
        int heard = short((capture[i] & 0xFF) | (capture[i + 1] << 8));
        int decoded = short((pcm[i] & 0xFF) | (pcm[i + 1] << 8));
        // Integer division drops the fraction: 10001 * 200 / 255 gives 7843, where rounding
        // 7843.92 gives 7844. That is why a difference of 1 is accepted.
        worst = std::max(worst, std::abs(heard - decoded * 200 / 255));
    }
    EXPECT_LE(worst, 1) << "the largest difference from x*200/255, in sample steps";
}

} // namespace
