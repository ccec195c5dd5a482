// Network streams through the registered control: IN_MPEG.DLL playing http:// addresses
// served by tests/support/stream_server.py on 127.0.0.1, into the ALSA file sink. The audio
// that arrives is compared with ffmpeg's decode of the same bytes (MP3, AAC, Ogg Vorbis, Opus,
// FLAC in Ogg; silent under-run gaps left out), and the events, status codes and titles with
// what a container sees.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tests/plugins/control_harness.h"
#include "tests/plugins/in_mpeg/stream_server_process.h"

namespace {

using namespace audio_test;
using testing_support::Bstr;
using testing_support::HeardEvent;
using testing_support::TempDir;
using testing_support::Wide;
using stream_test::StreamFixture;
using stream_test::StreamServer;

const int kFrameBytes = 4; // 16-bit stereo
const DISPID kStatusEvent = 2;
// The codecs differ in how they start on the first frames (whose bit reservoir is empty).
const long kWarmUpFrames = 2 * 1152;

std::vector<std::pair<long, long>> Statuses(const testing_support::RecordingSink& sink) {
    std::vector<std::pair<long, long>> statuses;
    for (const HeardEvent& event : sink.Heard())
        if (event.id == kStatusEvent && event.arguments.size() == 2)
            statuses.emplace_back(event.arguments[0], event.arguments[1]);
    return statuses;
}

bool HasStatus(const testing_support::RecordingSink& sink, long code, long value) {
    for (const auto& status : Statuses(sink))
        if (status.first == code && status.second == value) return true;
    return false;
}

// The values of every status of code, in order.
std::vector<long> ValuesOf(const testing_support::RecordingSink& sink, long code) {
    std::vector<long> values;
    for (const auto& status : Statuses(sink))
        if (status.first == code) values.push_back(status.second);
    return values;
}

std::vector<long> Tries(long count) {
    std::vector<long> tries;
    for (long i = 1; i <= count; ++i) tries.push_back(i);
    return tries;
}

long StreamPlaying(ControlSession& session) {
    testing_support::Variant value;
    session->IsStreamPlaying(&value);
    return V_VT(&value.Get()) == VT_I2 ? V_I2(&value.Get()) : -99;
}

// What GetFileHeaderInfos reports as the title for an address while it plays.
std::wstring PlayingTitle(ControlSession& session, const std::string& address) {
    testing_support::Variant v[11];
    session->GetFileHeaderInfos(Bstr(Wide(address).c_str()), &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6],
                                &v[7], &v[8], &v[9], &v[10]);
    return v[1].Text();
}

std::wstring EntryTitle(ControlSession& session, long index) {
    testing_support::Variant name, title, length;
    session->GetPlaylistItem(index, &name, &title, &length);
    return title.Text();
}

// Checks that the captured audio is ffmpeg's decode of the same bytes, apart from silent
// frames (under-runs of a paced stream) and a shift of the start that the codecs' delays
// make: it finds the shift from a stretch of the capture, then compares every frame that
// both have. At least minFrames of the reference must have arrived.
void ExpectDecodeOf(const std::string& reference, const std::string& capture, size_t minFrames) {
    std::string expected = WithoutSilentFrames(reference, kFrameBytes);
    std::string heard = WithoutSilentFrames(capture, kFrameBytes);
    const int16_t* want = reinterpret_cast<const int16_t*>(expected.data());
    const int16_t* got = reinterpret_cast<const int16_t*>(heard.data());
    long wantFrames = long(expected.size() / kFrameBytes), gotFrames = long(heard.size() / kFrameBytes);
    const long probe = 1024, from = 4000, reach = 5000;
    ASSERT_GT(gotFrames, from + probe) << "too little audio arrived";
    long bestShift = 0;
    long long bestDistance = -1;
    for (long shift = -reach; shift <= reach; ++shift) {
        if (from + shift < 0 || from + shift + probe > wantFrames) continue;
        long long distance = 0;
        for (long i = 0; i < probe && (bestDistance < 0 || distance < bestDistance); ++i)
            distance += std::abs(got[2 * (from + i)] - want[2 * (from + shift + i)]);
        if (bestDistance < 0 || distance < bestDistance) bestDistance = distance, bestShift = shift;
    }
    // Two decoders round a sample near zero differently, so a frame one of them left
    // silent (and that was dropped with the silence) may be a quiet frame in the other:
    // a quiet frame without its match is passed over instead of shifting all that follows.
    auto close = [](const int16_t* a, const int16_t* b) {
        return std::abs(a[0] - b[0]) <= 16 && std::abs(a[1] - b[1]) <= 16;
    };
    const int16_t silence[2] = {0, 0};
    long compared = 0, differing = 0;
    long i = kWarmUpFrames - bestShift > 0 ? kWarmUpFrames - bestShift : 0, j = i + bestShift;
    while (i < gotFrames && j < wantFrames) {
        if (close(got + 2 * i, want + 2 * j)) {
            ++compared, ++i, ++j;
        } else if (close(got + 2 * i, silence)) {
            ++i;
        } else if (close(want + 2 * j, silence)) {
            ++j;
        } else {
            ++compared, ++differing, ++i, ++j;
        }
    }
    EXPECT_GE(size_t(compared), minFrames) << "frames of the reference that arrived";
    EXPECT_LE(differing, compared / 1000) << "of " << compared << " frames (shift " << bestShift << ")";
}

std::string Reference() { return testing_support::ReadFile(StreamFixture("sweep.ffmpeg.raw")); }

// Plays address alone at full volume until its track ends: a start that played, its answer
// reported once with 301, no failed start.
void PlayToItsEnd(ControlSession& session, const std::string& address) {
    session->put_Volume(255);
    session.Append(address);
    ASSERT_TRUE(session.PlayToEnd(60000));
    EXPECT_EQ(session.Events(), (std::vector<long>{1, 1, 4, 1, 5}));
    EXPECT_EQ(ValuesOf(session.Sink(), 301), std::vector<long>{200}) << "once, for the answer that plays";
    EXPECT_EQ(ValuesOf(session.Sink(), 305), std::vector<long>{}) << "no failed start";
}

class StreamTest : public testing::Test {
protected:
    void SetUp() override {
        stream_test::TrustTestAuthority();
        ResetCapture();
    }
    // path on the plain server, or on its TLS port of shape.
    std::string Address(const char* shape, const std::string& path) const {
        return *shape ? server_.TlsUrl(shape, path) : server_.Url(path);
    }
    StreamServer server_;
};

// ---- Plain files, redirects, stations, streams that break off ----

struct PlayedCase {
    const char* name;
    const char* shape; // the TLS port's, or "" for plain HTTP
    const char* path;
    long redirects;
    long end;       // the value of status 304
    bool wholeFile; // else about half of it arrives, and the frame cut at the end is not played
    bool named;     // the server names the stream (icy-name); else the entry keeps the address
    long tries;     // reconnects tried (status 306 with 1, 2, ...)
};
void PrintTo(const PlayedCase& c, std::ostream* os) { *os << c.name; }

class PlaysFromServer : public StreamTest, public testing::WithParamInterface<PlayedCase> {};

TEST_P(PlaysFromServer, AudioIsTheDecodeOfTheBytesAndTheTrackEnds) {
    const PlayedCase& c = GetParam();
    ControlSession session;
    std::string address = Address(c.shape, c.path);
    PlayToItsEnd(session, address);
    if (HasFatalFailure()) return;
    EXPECT_TRUE(HasStatus(session.Sink(), 300, c.redirects));
    EXPECT_EQ(ValuesOf(session.Sink(), 304), std::vector<long>{c.end});
    EXPECT_EQ(ValuesOf(session.Sink(), 306), Tries(c.tries));
    for (const auto& status : Statuses(session.Sink())) {
        EXPECT_GE(status.first, 300) << status.first;
        EXPECT_LE(status.first, 306) << status.first;
    }
    std::string reference = Reference();
    std::string capture = ReadCapture();
    size_t referenceFrames = reference.size() / kFrameBytes;
    if (c.wholeFile) {
        ExpectDecodeOf(reference, capture, referenceFrames - 3 * 1152);
    } else {
        ExpectDecodeOf(reference, capture, referenceFrames / 2 - 4 * 1152);
        EXPECT_LT(WithoutSilentFrames(capture, kFrameBytes).size(), reference.size() * 6 / 10);
    }
    testing_support::Variant bitrate, rate, stereo;
    session->GetCurrentFileInfos(&bitrate, &rate, &stereo);
    EXPECT_EQ(V_I2(&bitrate.Get()), 128);
    EXPECT_EQ(V_I4(&rate.Get()), 44100);
    EXPECT_EQ(V_I2(&stereo.Get()), 1);
    EXPECT_EQ(StreamPlaying(session), 0);
    testing_support::Variant name, title, length;
    session->GetPlaylistItem(0, &name, &title, &length);
    EXPECT_EQ(V_I4(&length.Get()), -1) << "a stream has no length";
    if (!c.named) {
        EXPECT_EQ(title.Text(), Wide(address)) << "the title at the start";
    }
    EXPECT_TRUE(server_.AllClosed()) << server_.Journal();
}

// A station's server closing or resetting is a drop: it is tried again, and the stations
// here answer 404 once they have sent the whole file, which ends the tries.
INSTANTIATE_TEST_SUITE_P(Addresses, PlaysFromServer, testing::Values(
    PlayedCase{"file_with_length", "", "/file/sweep.mp3", 0, 0, true, false, 0},
    PlayedCase{"redirect", "", "/redirect?to=/file/sweep.mp3", 1, 0, true, false, 0},
    PlayedCase{"redirect_to_other_port", "", "/redirect-port?to=/redirect?to=/file/sweep.mp3", 2, 0, true, false, 0},
    PlayedCase{"icy_station", "", "/station/sweep.mp3", 0, 0, true, true, 1},
    PlayedCase{"http_station", "", "/http-station/sweep.mp3", 0, 0, true, true, 1},
    PlayedCase{"reset", "", "/reset/sweep.mp3", 0, 1, false, false, 1},
    PlayedCase{"silent_for_30_s", "", "/fall-silent/sweep.mp3", 0, 2, false, false, 0},
    PlayedCase{"dropped_station_reconnects", "", "/drop-once/sweep.mp3", 0, 0, true, true, 2},
    PlayedCase{"cut_file_resumes_where_it_broke_off", "", "/cut-file/sweep.mp3", 0, 0, true, false, 1},
    PlayedCase{"https_file", "trusted", "/file/sweep.mp3", 0, 0, true, false, 0},
    PlayedCase{"https_icy_station", "trusted", "/station/sweep.mp3", 0, 0, true, true, 1},
    PlayedCase{"https_dropped_station_reconnects", "trusted", "/drop-once/sweep.mp3", 0, 0, true, true, 2},
    PlayedCase{"redirect_http_to_https", "", "/redirect-tls?to=/file/sweep.mp3", 1, 0, true, false, 0},
    PlayedCase{"redirect_https_to_http", "trusted", "/redirect-plain?to=/file/sweep.mp3", 1, 0, true, false, 0},
    // The first bytes decide: MPEG frames under a type that names AAC are played as MPEG.
    PlayedCase{"mpeg_bytes_under_an_aac_type", "", "/typed/sweep.mp3?type=audio/aacp", 0, 0, true, false, 0}),
    [](const testing::TestParamInfo<PlayedCase>& info) { return info.param.name; });

// ---- Every codec on the air ----

// Checks that the captured audio is native ffmpeg's decode of the same bytes, the silence of
// under-runs left out of both: the same samples (exact), or within 60 dB; as many frames,
// within a codec frame.
void ExpectSameAudio(const std::string& reference, const std::string& capture, bool exact) {
    std::string want = WithoutSilentFrames(reference, kFrameBytes);
    std::string got = WithoutSilentFrames(capture, kFrameBytes);
    const long kCodecFrame = 2048;
    long wantFrames = long(want.size() / kFrameBytes), gotFrames = long(got.size() / kFrameBytes);
    ASSERT_GT(gotFrames, 0) << "nothing arrived";
    EXPECT_LE(std::labs(wantFrames - gotFrames), kCodecFrame) << gotFrames << " frames of " << wantFrames;
    if (exact) {
        EXPECT_TRUE(got == want) << "not the same samples: " << gotFrames << " frames of " << wantFrames;
        return;
    }
    const int16_t* a = reinterpret_cast<const int16_t*>(want.data());
    const int16_t* b = reinterpret_cast<const int16_t*>(got.data());
    double signal = 0, noise = 0;
    for (long i = 0; i < 2 * std::min(wantFrames, gotFrames); ++i) {
        signal += double(a[i]) * a[i];
        noise += double(a[i] - b[i]) * (a[i] - b[i]);
    }
    double snr = noise > 0 ? 10 * std::log10(signal / noise) : 999;
    std::printf("SNR against ffmpeg's decode: %.1f dB over %ld frames\n", snr, std::min(wantFrames, gotFrames));
    EXPECT_GE(snr, 60.0);
}

struct CodecCase {
    const char* name;
    const char* shape; // the TLS port's, or "" for plain HTTP
    const char* path;
    const char* reference; // ffmpeg's decode of the bytes the path sends
    bool exact;
    long sampleRate;
    const wchar_t* title; // GetFileHeaderInfos' title at the end, when the row checks it
};
void PrintTo(const CodecCase& c, std::ostream* os) { *os << c.name; }

class CodecStations : public StreamTest, public testing::WithParamInterface<CodecCase> {};

TEST_P(CodecStations, PlayTheDecodeOfTheirBytes) {
    const CodecCase& c = GetParam();
    ControlSession session;
    std::string address = Address(c.shape, c.path);
    PlayToItsEnd(session, address);
    if (HasFatalFailure()) return;
    ExpectSameAudio(testing_support::ReadFile(StreamFixture(c.reference)), ReadCapture(), c.exact);
    testing_support::Variant bitrate, rate, stereo;
    session->GetCurrentFileInfos(&bitrate, &rate, &stereo);
    EXPECT_EQ(V_I4(&rate.Get()), c.sampleRate);
    EXPECT_EQ(V_I2(&stereo.Get()), 1);
    if (c.title) EXPECT_EQ(PlayingTitle(session, address), c.title);
    EXPECT_TRUE(server_.AllClosed()) << server_.Journal();
}

// Ogg stations without ICY metadata (icy=0), so that their chain's comments give the title.
const wchar_t kSweepTitle[] = L"Loopback Artist - Sweep Song";
INSTANTIATE_TEST_SUITE_P(Codecs, CodecStations, testing::Values(
    CodecCase{"aac_icy_station", "", "/station/sweep.aac?type=audio/aacp", "sweep.aac.ffmpeg.raw", false, 44100, nullptr},
    CodecCase{"aac_file_audio_aac", "", "/typed/sweep.aac?type=audio/aac", "sweep.aac.ffmpeg.raw", false, 44100, nullptr},
    CodecCase{"aac_http_station_x_aac", "", "/http-station/sweep.aac?type=audio/x-aac", "sweep.aac.ffmpeg.raw", false,
              44100, nullptr},
    CodecCase{"aac_without_a_type", "", "/typed/sweep.aac?type=", "sweep.aac.ffmpeg.raw", false, 44100, nullptr},
    CodecCase{"aac_over_https", "trusted", "/station/sweep.aac?type=audio/aacp", "sweep.aac.ffmpeg.raw", false, 44100,
              nullptr},
    CodecCase{"vorbis_station", "", "/station/sweep.ogg?type=application/ogg&icy=0", "sweep.ogg.ffmpeg.raw", false,
              44100, kSweepTitle},
    CodecCase{"opus_station", "", "/station/sweep.opus?type=audio/ogg&icy=0", "sweep.opus.ffmpeg.raw", false, 48000,
              kSweepTitle},
    CodecCase{"flac_in_ogg_station", "", "/station/sweep.oga?type=audio/ogg&icy=0", "sweep.oga.ffmpeg.raw", true,
              44100, kSweepTitle},
    CodecCase{"vorbis_over_https", "trusted", "/http-station/sweep.ogg?type=audio/ogg&icy=0", "sweep.ogg.ffmpeg.raw",
              false, 44100, kSweepTitle}),
    [](const testing::TestParamInfo<CodecCase>& info) { return info.param.name; });

// A type nothing plays, or an Ogg stream of such a codec, is refused as soon as it shows:
// the station here sends at half its rate, so 64 KiB of it would take 8 s.
TEST_F(StreamTest, ACodecNothingPlaysFailsTheStartAtOnceWithItsReason) {
    for (const char* path : {"/slow-station/sweep.mp3?type=audio/x-ms-wma", "/slow-station/video.ogv?type=application/ogg"}) {
        ControlSession session;
        session.Append(server_.Url(path));
        DWORD started = GetTickCount();
        session->Play();
        ASSERT_TRUE(testing_support::PumpMessagesUntil([&] { return session.Events().size() >= 3; }, 20000)) << path;
        EXPECT_LT(GetTickCount() - started, 1500u) << path;
        EXPECT_EQ(session.Events(), (std::vector<long>{1, 1, 102})) << path;
        EXPECT_EQ(ValuesOf(session.Sink(), 305), std::vector<long>{10}) << path;
    }
}

// ---- Under-runs ----

// The lengths, in frames, of the runs of silent frames of at least minFrames inside the
// capture (the silence before the first sound and after the last left out).
std::vector<long> SilentGaps(const std::string& capture, long minFrames) {
    const int16_t* samples = reinterpret_cast<const int16_t*>(capture.data());
    long frames = long(capture.size() / kFrameBytes);
    std::vector<long> gaps;
    long run = 0;
    bool sounded = false;
    for (long i = 0; i < frames; ++i) {
        if (samples[2 * i] == 0 && samples[2 * i + 1] == 0) {
            ++run;
            continue;
        }
        if (sounded && run >= minFrames) gaps.push_back(run);
        sounded = true;
        run = 0;
    }
    return gaps;
}

TEST_F(StreamTest, AStationSlowerThanItsBitratePausesToRebufferInsteadOfStuttering) {
    ControlSession session;
    session.Append(server_.Url("/slow-station/long.mp3"));
    ASSERT_TRUE(session.PlayToEnd(60000));
    std::vector<long> percentages = ValuesOf(session.Sink(), 302);
    long filled = long(std::count(percentages.begin(), percentages.end(), 100));
    EXPECT_GE(filled, 2) << "the buffering status again after an under-run";
    std::vector<long> gaps = SilentGaps(ReadCapture(), 44100 * 30 / 1000);
    std::string lengths;
    for (long gap : gaps) lengths += std::to_string(gap * 1000 / 44100) + " ms ";
    std::printf("rebuffers: %ld, gaps of 30 ms or more: %zu: %s\n", filled - 1, gaps.size(), lengths.c_str());
    // 8 s of audio sent at half its rate take about 16 s, half of them pauses: with a
    // rebuffer to 1 s of audio some 7 pauses of under 2 s (fed as it came,
    // the same stream had 31 gaps of about 0.4 s).
    EXPECT_LE(gaps.size(), size_t(10));
    for (long gap : gaps) EXPECT_GE(gap, 44100 / 2) << "no pause shorter than 0.5 s";
}

// ---- Playlists of addresses ----

TEST_F(StreamTest, APlaylistGoesOnPastADeadStationAndFromStreamToStream) {
    ControlSession session;
    session.Append("http://127.0.0.1:" + std::to_string(testing_support::ClosedLoopbackPort()) + "/dead");
    session.Append(server_.Url("/file/sweep.mp3"));
    session.Append(server_.Url("/redirect?to=/file/sweep.mp3"));
    ASSERT_TRUE(session.PlayToEnd());
    // Initialize, Play, the dead station's failed start and its skip, then each track end
    // starting the next entry, and the last one stopping.
    EXPECT_EQ(session.Events(), (std::vector<long>{1, 1, 102, 2, 4, 1, 5, 2, 4, 1, 5, 1, 5}));
    long position = -1;
    session->get_PlaylistPos(&position);
    EXPECT_EQ(position, 2);
}

// ---- Titles ----

struct TitlesCase {
    const char* name;
    const char* shape;
    const char* path;
    std::vector<std::wstring> titles; // reported one by one with status 303
};
void PrintTo(const TitlesCase& c, std::ostream* os) { *os << c.name; }

class StationTitles : public StreamTest, public testing::WithParamInterface<TitlesCase> {};

TEST_P(StationTitles, FollowTheMetadata) {
    const TitlesCase& c = GetParam();
    ControlSession session;
    std::string address = Address(c.shape, c.path);
    std::vector<std::wstring> titles;
    size_t titlesBeforeStart = 0;
    std::vector<long> streamPlaying;
    session.Sink().onEvent = [&](const HeardEvent& event) {
        if (event.id != kStatusEvent || event.arguments.size() != 2 || event.arguments[0] != 303) return;
        titles.push_back(PlayingTitle(session, address));
        if (session.StatusNow() == 0) titlesBeforeStart = titles.size();
        else streamPlaying.push_back(StreamPlaying(session));
    };
    session.Append(address);
    session->Play();
    EXPECT_EQ(StreamPlaying(session), 1);
    ASSERT_TRUE(session.WaitForEnd());
    // The start put the title the stream had then on the entry: the station's icy-name or
    // the last title reported before, or one that came as the start ended and was reported
    // just after it.
    std::wstring before = titlesBeforeStart ? titles[titlesBeforeStart - 1] : L"Loopback FM";
    std::wstring next = titlesBeforeStart < titles.size() ? titles[titlesBeforeStart] : before;
    std::wstring entryTitle = EntryTitle(session, 0);
    EXPECT_TRUE(entryTitle == before || entryTitle == next)
        << std::string(entryTitle.begin(), entryTitle.end());
    EXPECT_EQ(titles, c.titles);
    EXPECT_EQ(streamPlaying, std::vector<long>(streamPlaying.size(), 1)) << "while the stream plays";
    // Empty blocks after the last title keep it, and so does the try to reconnect at the end.
    EXPECT_EQ(PlayingTitle(session, address), c.titles.back());
}

const std::vector<std::wstring> kStationTitles = {L"Loopback One", L"Rock'n'Roll; It's Loud", L"Caf\u00e9 M\u00fcller",
                                                  L"Gr\u00fc\u00dfe aus K\u00f6ln"};

INSTANTIATE_TEST_SUITE_P(Stations, StationTitles, testing::Values(
    TitlesCase{"icy", "", "/station/sweep.mp3", kStationTitles},
    TitlesCase{"icy_over_tls", "trusted", "/station/sweep.mp3", kStationTitles},
    // An empty StreamTitle brings the station's name back.
    TitlesCase{"cleared_title", "", "/clearing-station/sweep.mp3",
               {L"Loopback One", L"Loopback FM", L"Rock'n'Roll; It's Loud", L"Caf\u00e9 M\u00fcller",
                L"Gr\u00fc\u00dfe aus K\u00f6ln"}},
    // Titles go on across a reconnect, and the one that plays when it drops is kept.
    TitlesCase{"across_a_reconnect", "", "/drop-once/sweep.mp3", kStationTitles},
    // ICY titles whatever the codec; an Ogg stream's chains name their songs in their comments.
    TitlesCase{"icy_aac", "", "/station/sweep.aac?type=audio/aacp", kStationTitles},
    TitlesCase{"ogg_chains", "", "/http-station/chained.ogg?type=application/ogg&icy=0",
               {L"Artist One - First Song", L"Second Song"}}),
    [](const testing::TestParamInfo<TitlesCase>& info) { return info.param.name; });

// ---- Starts that fail ----

struct FailedCase {
    const char* name;
    const char* shape; // the TLS port's, or "" for plain HTTP
    const char* path;  // empty: a port on which nothing listens
    long reason;       // the value of status 305
};
void PrintTo(const FailedCase& c, std::ostream* os) { *os << c.name; }

class StartFails : public StreamTest, public testing::WithParamInterface<FailedCase> {};

TEST_P(StartFails, PlayReportsAFailedStartWithItsReasonAndTheSocketCloses) {
    const FailedCase& c = GetParam();
    ControlSession session;
    std::string path = c.path;
    std::string address;
    if (path.find("://") != std::string::npos) address = path;
    else if (path.empty()) address = "http://127.0.0.1:" + std::to_string(testing_support::ClosedLoopbackPort()) + "/";
    else address = Address(c.shape, path);
    session.Append(address);
    session->Play();
    testing_support::PumpMessagesFor(100);
    EXPECT_EQ(session.Events(), (std::vector<long>{1, 1, 102}));
    EXPECT_EQ(session.StatusNow(), 0);
    EXPECT_EQ(ValuesOf(session.Sink(), 305), std::vector<long>{c.reason});
    EXPECT_EQ(ValuesOf(session.Sink(), 301), std::vector<long>{}) << "sent only for an answer that plays";
    if (!path.empty() && path.find("://") == std::string::npos) {
        EXPECT_TRUE(server_.AllClosed()) << server_.Journal();
    }
}

// Reasons: 1 name not resolved, 2 refused, 5 too many redirects, 6 head too long, 7 not
// understood, 8 address not played, 9 not audio, 10 codec not played, 11 TLS failure,
// 12 certificate not trusted, 13 expired, 14 wrong name; an HTTP status as itself.
INSTANTIATE_TEST_SUITE_P(Answers, StartFails, testing::Values(
    FailedCase{"not_found", "", "/missing.mp3", 404},
    FailedCase{"html_page", "", "/page.html", 9},
    FailedCase{"no_mpeg_frames", "", "/not-audio", 9},
    FailedCase{"wma_by_its_type", "", "/typed/sweep.mp3?type=audio/x-ms-wma", 10},
    FailedCase{"video_by_its_type", "", "/typed/sweep.mp3?type=video/mp4", 10},
    FailedCase{"ogg_of_a_codec_nothing_plays", "", "/typed/video.ogv?type=application/ogg", 10},
    FailedCase{"head_line_beyond_8_KiB", "", "/huge-head", 6},
    FailedCase{"no_http_answer", "", "/garbage-after-handshake", 7},
    FailedCase{"redirect_loop", "", "/redirect-loop", 5},
    FailedCase{"redirect_to_ftp", "", "/redirect-ftp", 8},
    FailedCase{"nothing_listens", "", "", 2},
    FailedCase{"name_not_resolved", "", "http://no-such-station.invalid/live", 1},
    FailedCase{"not_found_over_tls", "trusted", "/missing.mp3", 404},
    FailedCase{"html_page_over_tls", "trusted", "/page.html", 9},
    FailedCase{"no_mpeg_frames_over_tls", "trusted", "/not-audio", 9},
    FailedCase{"head_line_beyond_8_KiB_over_tls", "trusted", "/huge-head", 6},
    FailedCase{"redirect_loop_over_tls", "trusted", "/redirect-loop", 5},
    FailedCase{"garbage_after_the_handshake", "trusted", "/garbage-after-handshake", 11},
    FailedCase{"self_signed_certificate", "self-signed", "/file/sweep.mp3", 12},
    FailedCase{"unknown_issuer", "unknown-issuer", "/file/sweep.mp3", 12},
    FailedCase{"expired_certificate", "expired", "/file/sweep.mp3", 13},
    FailedCase{"certificate_for_another_name", "wrong-name", "/file/sweep.mp3", 14},
    FailedCase{"server_stops_mid_handshake", "tls-cut", "/file/sweep.mp3", 11}),
    [](const testing::TestParamInfo<FailedCase>& info) { return info.param.name; });

TEST_F(StreamTest, AServerThatNeverAnswersFailsTheStartAfter15Seconds) {
    ControlSession session;
    session.Append(server_.Url("/stall"));
    session->Play();
    EXPECT_EQ(session.Events(), (std::vector<long>{1, 1, 102}));
    EXPECT_EQ(session.StatusNow(), 0);
    EXPECT_EQ(ValuesOf(session.Sink(), 305), std::vector<long>{3}) << "timed out";
    for (const auto& status : Statuses(session.Sink())) EXPECT_NE(status.first, 301) << "no answer came";
    EXPECT_TRUE(server_.SawClosed("/stall"));
}

// ---- Stop ----

ControlSession* gTimerSession = nullptr;
void CALLBACK StopFromTimer(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    if (gTimerSession) (*gTimerSession)->Stop();
}

// A container's Stop while Play is still connecting to a server that never answers: from
// the handler of another event (the connecting status), and from a timer that fires while
// Play runs (Play dispatches the thread's messages while it waits), also while a TLS
// handshake waits for the server's answer.
enum class StopFrom { StatusHandler, Timer, TimerDuringHandshake };
class StopWhileConnecting : public StreamTest, public testing::WithParamInterface<StopFrom> {};

TEST_P(StopWhileConnecting, EndsTheAttemptAndClosesTheSocket) {
    ControlSession session;
    bool handshake = GetParam() == StopFrom::TimerDuringHandshake;
    session.Append(handshake ? server_.TlsUrl("tls-stall", "/") : server_.Url("/stall"));
    DWORD began = GetTickCount();
    if (GetParam() == StopFrom::StatusHandler) {
        session.Sink().onEvent = [&](const HeardEvent& event) {
            if (event.id != kStatusEvent || event.arguments.size() != 2 || event.arguments[0] != 300) return;
            HWND window = FindWindowA(nullptr, "MPEG HTTP/Echovane streaming...");
            EXPECT_NE(window, nullptr) << "the connection window is shown while connecting";
            EXPECT_NE(GetWindowThreadProcessId(window, nullptr), GetCurrentThreadId())
                << "and owned by a thread of the module";
            session->Stop();
        };
    } else {
        gTimerSession = &session;
        SetTimer(nullptr, 0, 300, StopFromTimer);
    }
    session->Play();
    gTimerSession = nullptr;
    EXPECT_LT(GetTickCount() - began, 300u + 1000u) << "Play returns within 1 s of the Stop";
    EXPECT_EQ(session.Events(), (std::vector<long>{1, 1, 102}));
    EXPECT_EQ(session.StatusNow(), 0);
    EXPECT_EQ(ValuesOf(session.Sink(), 305), std::vector<long>{}) << "a stop is no failure";
    EXPECT_EQ(FindWindowA(nullptr, "MPEG HTTP/Echovane streaming..."), nullptr);
    // The status handler stops before the connection is made, the timer while the server
    // holds it; either way none is left.
    if (GetParam() == StopFrom::Timer) {
        EXPECT_TRUE(server_.SawClosed("/stall"));
    }
    EXPECT_TRUE(server_.AllClosed()) << server_.Journal();
}

INSTANTIATE_TEST_SUITE_P(Containers, StopWhileConnecting,
                         testing::Values(StopFrom::StatusHandler, StopFrom::Timer, StopFrom::TimerDuringHandshake),
                         [](const testing::TestParamInfo<StopFrom>& info) {
                             return info.param == StopFrom::StatusHandler ? "status_handler"
                                    : info.param == StopFrom::Timer      ? "timer"
                                                                         : "timer_during_tls_handshake";
                         });

// A handler of a status the reading thread sends (the title changed, the stream ended)
// that stops: the reading thread waits inside that status for the handler.
TEST_F(StreamTest, StopFromTheHandlerOfAStatusOfThePlayingStreamEndsIt) {
    ControlSession session;
    bool stopped = false;
    session.Sink().onEvent = [&](const HeardEvent& event) {
        if (stopped || event.id != kStatusEvent || event.arguments.size() != 2 || event.arguments[0] != 303) return;
        if (session.StatusNow() != 1) return;
        stopped = true;
        session->Stop();
    };
    session.Append(server_.Url("/station/sweep.mp3"));
    session->Play();
    ASSERT_TRUE(testing_support::PumpMessagesUntil([&] { return stopped; }, 10000));
    EXPECT_EQ(session.StatusNow(), 0);
    EXPECT_TRUE(server_.SawClosed("/station/sweep.mp3"));
    testing_support::PumpMessagesFor(200);
    EXPECT_EQ(session.Events(), (std::vector<long>{1, 1, 4})) << "a stop ends no track";
}

// ---- Reconnects ----

TEST_F(StreamTest, AStationThatKeepsDroppingIsTriedThreeTimesThenTheTrackEnds) {
    ControlSession session;
    std::vector<DWORD> triedAt;
    DWORD began = GetTickCount();
    session.Sink().onEvent = [&](const HeardEvent& event) {
        if (event.id == kStatusEvent && event.arguments.size() == 2 && event.arguments[0] == 300)
            triedAt.push_back(GetTickCount() - began);
    };
    session.Append(server_.Url("/flaky/sweep.mp3"));
    ASSERT_TRUE(session.PlayToEnd(60000));
    EXPECT_EQ(session.Events(), (std::vector<long>{1, 1, 4, 1, 5}));
    EXPECT_EQ(ValuesOf(session.Sink(), 306), Tries(3));
    EXPECT_EQ(ValuesOf(session.Sink(), 304), std::vector<long>{1}) << "broken, after the last try";
    ASSERT_EQ(triedAt.size(), 4u) << "the first connection and three tries";
    // Each connection plays about 1 s before its reset; the waits are 1, 2 and 4 s.
    for (size_t i = 1; i < triedAt.size(); ++i) {
        DWORD wait = 1000u << (i - 1);
        EXPECT_GE(triedAt[i] - triedAt[i - 1], wait) << "try " << i;
        EXPECT_LT(triedAt[i] - triedAt[i - 1], wait + 2500) << "try " << i;
    }
    EXPECT_EQ(EntryTitle(session, 0), L"Loopback FM") << "the title is kept";
    EXPECT_TRUE(server_.AllClosed()) << server_.Journal();
}

TEST_F(StreamTest, StopDuringTheWaitBeforeAReconnectEndsItAtOnce) {
    ControlSession session;
    bool waiting = false;
    session.Sink().onEvent = [&](const HeardEvent& event) {
        if (event.id == kStatusEvent && event.arguments.size() == 2 && event.arguments[0] == 306) waiting = true;
    };
    session.Append(server_.Url("/flaky/sweep.mp3"));
    session->Play();
    ASSERT_EQ(session.StatusNow(), 1);
    ASSERT_TRUE(testing_support::PumpMessagesUntil([&] { return waiting; }, 10000));
    testing_support::PumpMessagesFor(200);
    size_t connections = ValuesOf(session.Sink(), 300).size();
    DWORD stopping = GetTickCount();
    session->Stop();
    EXPECT_LT(GetTickCount() - stopping, 1000u);
    testing_support::PumpMessagesFor(1500);
    EXPECT_EQ(ValuesOf(session.Sink(), 300).size(), connections) << "no try after the stop";
    EXPECT_EQ(session.Events(), (std::vector<long>{1, 1, 4})) << "a stop ends no track";
    EXPECT_TRUE(server_.AllClosed()) << server_.Journal();
}

TEST_F(StreamTest, StopWhilePlayingAStationClosesTheSocket) {
    ControlSession session;
    session.Append(server_.Url("/station/sweep.mp3"));
    session->Play();
    ASSERT_EQ(session.StatusNow(), 1);
    EXPECT_EQ(FindWindowA(nullptr, "MPEG HTTP/Echovane streaming..."), nullptr) << "shown only while connecting";
    testing_support::PumpMessagesFor(300);
    EXPECT_EQ(StreamPlaying(session), 1);
    session->Stop();
    EXPECT_EQ(session.StatusNow(), 0);
    EXPECT_EQ(StreamPlaying(session), 0);
    EXPECT_TRUE(server_.SawClosed("/station/sweep.mp3"));
    testing_support::PumpMessagesFor(200);
    EXPECT_EQ(session.Events(), (std::vector<long>{1, 1, 4})) << "a stop ends no track";
}

} // namespace
