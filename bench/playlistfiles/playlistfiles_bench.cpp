// Times the M3U reader and writer on playlists of 10,000 and 100,000 local entries, with a
// test decoder in a real Plugins folder that claims every name (readInfoOnAdd at its
// built-in value 1, so each entry is asked of the decoder):
// 1. ReadM3U against a bare loop over the same names making only the platform calls each
//    entry needs: GetFullPathNameA, GetFileAttributesA and the decoder's fileInfo call;
//    and the 100,000 read against the 10,000 read (linear growth gives 10);
// 2. WriteM3U of the playlist read against writing the same bytes with one fwrite loop, and
//    against that loop saving through a temporary file as WriteM3U does (interleaved rounds:
//    median times, and ratios the medians of the rounds' ratios; beside them the time of
//    reading the written fields from the store alone);
// 3. WritePLS of 1,000, 4,000 and 16,000 entries over a file of the same playlist (each key
//    replaced where it stands), bounded at 1 s for 16,000 and growing linearly; the 1,000 save
//    also against the key-by-key WritePrivateProfileStringA calls that produce the same file.
// Prints ratios (the writes from interleaved rounds, the rest best of a few runs each).
// Run by hand under wine.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/engine_state.h"
#include "core/text.h"
#include "playlist/store.h"
#include "playlistfiles/m3u.h"
#include "playlistfiles/pls.h"
#include "tests/support/plugin_folder.h"
#include "tests/support/test_support.h"

namespace {

constexpr int kRuns = 3;
constexpr int kSizes[] = {10000, 100000};

constexpr int kInterleavedRounds = 41;

template <typename Work>
double Milliseconds(Work work) {
    auto start = std::chrono::steady_clock::now();
    work();
    std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    return took.count();
}

double Median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Rounds of all the works in turn, each round starting with the next one. Each work's time is
// the median of its rounds, and a ratio of two works the median of the rounds' ratios (the two
// ran moments apart there): neither a stray pause of the machine, nor its load drifting during
// the run, nor the order decides a ratio.
class InterleavedRounds {
public:
    explicit InterleavedRounds(const std::vector<std::function<void()>>& works) : times_(works.size()) {
        for (int round = 0; round < kInterleavedRounds; ++round) {
            for (std::size_t turn = 0; turn < works.size(); ++turn) {
                std::size_t which = (round + turn) % works.size();
                times_[which].push_back(Milliseconds(works[which]));
            }
        }
    }
    double MedianMilliseconds(std::size_t work) const { return Median(times_[work]); }
    double MedianRatio(std::size_t work, std::size_t baseline) const {
        std::vector<double> ratios;
        for (std::size_t round = 0; round < times_[work].size(); ++round) {
            ratios.push_back(times_[work][round] / times_[baseline][round]);
        }
        return Median(ratios);
    }

private:
    std::vector<std::vector<double>> times_;
};

// The median time of work, each time right after an untimed run of before.
template <typename Before, typename Work>
double MedianMillisecondsAfter(Before before, Work work) {
    std::vector<double> times;
    for (int round = 0; round < kInterleavedRounds; ++round) {
        before();
        times.push_back(Milliseconds(work));
    }
    return Median(times);
}

template <typename Work>
double BestMilliseconds(Work work) {
    double best = 1e300;
    for (int run = 0; run < kRuns; ++run) best = std::min(best, Milliseconds(work));
    return best;
}

constexpr int kFilesPerFolder = 1000; // wine's file creation slows down in large folders

std::string SongFolder(int index) {
    char name[16];
    std::snprintf(name, sizeof name, "d%03d", index / kFilesPerFolder);
    return name;
}

std::string SongName(int index) {
    char name[32];
    std::snprintf(name, sizeof name, "%s\\song%06d.mp3", SongFolder(index).c_str(), index);
    return name;
}

// What ReadM3U has to ask the platform and the decoder for each entry, and nothing else.
void BareReadLoop(const std::vector<std::string>& names, TunariInModule* decoder) {
    char path[kPathSize];
    char title[TUNARI_FILEINFO_TITLE_SIZE];
    for (const std::string& name : names) {
        GetFullPathNameA(name.c_str(), kPathSize - 1, path, nullptr);
        if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) continue;
        int lengthMs = -1;
        decoder->fileInfo(path, title, &lengthMs);
    }
}

std::string PlaylistBytes() {
    std::string bytes = "#EXTM3U\r\n";
    for (int index = 0; index < EntryCount(); ++index) {
        char filename[kFileNameSize];
        char title[kFileTitleSize];
        CopyEntry(index, filename, title);
        char line[kFileNameSize + kFileTitleSize + 32];
        if (EntryHasInfo(index) == 1) {
            std::snprintf(line, sizeof line, "#EXTINF:%d,%s\r\n%s\r\n", EntryLength(index), title, filename);
        } else {
            std::snprintf(line, sizeof line, "%s\r\n", filename);
        }
        bytes += line;
    }
    return bytes;
}

// One fwrite per entry of the bytes WriteM3U produces.
void BareWriteLoop(const std::string& path, const std::vector<std::string>& lines) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    for (const std::string& line : lines) std::fwrite(line.data(), 1, line.size(), file);
    std::fclose(file);
}

// The same loop, saved the way WriteM3U saves: into a temporary file beside the target,
// which then replaces the target with the data flushed to disk.
void BareReplacingWriteLoop(const std::string& folder, const std::string& target, const std::vector<std::string>& lines) {
    char temporary[MAX_PATH];
    GetTempFileNameA(folder.c_str(), "tnx", 0, temporary);
    BareWriteLoop(temporary, lines);
    MoveFileExA(temporary, target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

std::vector<std::string> SplitIntoEntryWrites(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t end = bytes.find("\r\n", at);
        // A title line and its name line are written together, as WriteM3U does.
        if (bytes.compare(at, 8, "#EXTINF:") == 0) end = bytes.find("\r\n", end + 2);
        lines.push_back(bytes.substr(at, end + 2 - at));
        at = end + 2;
    }
    return lines;
}

// What any writer of the playlist reads of the store: each entry's flag, and its texts and
// length as far as they are written. Entries are large, so these lie on lines and pages apart.
std::size_t ReadEntryFields() {
    std::size_t bytes = 0;
    for (int index = 0; index < EntryCount(); ++index) {
        const PlaylistEntry* entry = EntryAt(index);
        bytes += strnlen(entry->filename, sizeof entry->filename);
        if (entry->hasInfo == 1) bytes += strnlen(entry->filetitle, sizeof entry->filetitle) + (entry->length & 1);
    }
    return bytes;
}

// The keys of the format one by one through the profile service.
void WritePlsKeyByKey(const std::string& path) {
    int number = 0;
    for (int index = 0; index < EntryCount(); ++index) {
        const PlaylistEntry* entry = EntryAt(index);
        std::string n = std::to_string(++number);
        WritePrivateProfileStringA("playlist", ("File" + n).c_str(), entry->filename, path.c_str());
        bool withInfo = entry->hasInfo == 1;
        WritePrivateProfileStringA("playlist", ("Title" + n).c_str(), withInfo ? entry->filetitle : nullptr, path.c_str());
        WritePrivateProfileStringA("playlist", ("Length" + n).c_str(), withInfo ? std::to_string(entry->length).c_str() : nullptr,
                                   path.c_str());
    }
    WritePrivateProfileStringA("playlist", "NumberOfEntries", std::to_string(number).c_str(), path.c_str());
    WritePrivateProfileStringA("playlist", "Version", "2", path.c_str());
}

void BenchPlsSave(const testing_support::TempDir& folder) {
    constexpr int kPlsSizes[] = {1000, 4000, 16000};
    double times[3] = {};
    for (int sizeIndex = 0; sizeIndex < 3; ++sizeIndex) {
        int size = kPlsSizes[sizeIndex];
        ClearEntries();
        for (int index = 0; index < size; ++index) {
            std::string name = "C:\\Music\\" + SongName(index);
            AppendEntry(name.c_str(), "Some Artist - Some Title", 215, index % 2 ? 1 : 0);
        }
        std::string target = folder / ("saved" + std::to_string(size) + ".pls");
        WritePLS(target.c_str()); // the file then holds the playlist, as when saving again
        times[sizeIndex] = BestMilliseconds([&] { WritePLS(target.c_str()); });
        std::printf("write PLS %6d entries: WritePLS %8.1f ms\n", size, times[sizeIndex]);
        std::printf("BENCH|playlistfiles: SavePlaylist to PLS, %d entries|%.2f ms|1000 ms bound|%.2fms|%s\n", size,
                    times[sizeIndex], times[sizeIndex], size == 16000 ? "< 1000ms" : "-");
        if (size == 1000) {
            std::string keyByKey = folder / "key-by-key.pls";
            testing_support::WriteFile(keyByKey, testing_support::ReadFile(target));
            double profile = BestMilliseconds([&] { WritePlsKeyByKey(keyByKey); });
            bool same = testing_support::ReadFile(keyByKey) == testing_support::ReadFile(target);
            std::printf("      the key-by-key profile writes %8.1f ms%s\n", profile, same ? "" : "  (bytes differ!)");
            std::printf("BENCH|playlistfiles: SavePlaylist to PLS against key-by-key profile writes, %d entries|%.2f ms|"
                        "%.2f ms WritePrivateProfileStringA per key|%.3fx|-\n", size, times[sizeIndex], profile,
                        times[sizeIndex] / profile);
        }
    }
    std::printf("BENCH|playlistfiles: SavePlaylist to PLS growth, 16,000 against 1,000 entries|%.2f ms|%.2f ms|%.2fx|"
                "<= 20x\n", times[2], times[0], times[2] / times[0]);
    ClearEntries();
}

} // namespace

int main() {
    PluginFolder plugins;
    TestDecoderState* decoder = plugins.AddDecoder("IN_TEST.DLL");
    SetExtensionList(decoder, std::string("mp3\0MPEG audio", 14));
    CopyText(decoder->claimSuffix, sizeof decoder->claimSuffix, ".mp3");
    CopyText(decoder->infoTitle, sizeof decoder->infoTitle, "Some_Artist - Some%20Title");
    decoder->infoLengthMs = 215000;
    decoder->quiet = 1;
    plugins.LoadAll();

    testing_support::TempDir folder;
    const int largest = kSizes[sizeof kSizes / sizeof kSizes[0] - 1];
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::printf("creating %d files...\n", largest);
    for (int index = 0; index < largest; ++index) {
        if (index % kFilesPerFolder == 0) folder.MakeDir(SongFolder(index));
        HANDLE file = CreateFileA((folder / SongName(index)).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        CloseHandle(file);
    }
    SetCurrentDirectoryA(folder.Path().c_str());

    double readTimes[2] = {};
    int sizeIndex = 0;
    for (int size : kSizes) {
        std::vector<std::string> names;
        std::string content;
        for (int index = 0; index < size; ++index) {
            names.push_back(SongName(index));
            content += names.back() + "\r\n";
        }
        std::string playlist = folder / ("list" + std::to_string(size) + ".m3u");
        testing_support::WriteFile(playlist, content);

        // The store's own cost of taking the entries: its growth policy copies the block
        // every 129 appends, which no reader can avoid.
        double appends = BestMilliseconds([&] {
            ClearEntries();
            for (const std::string& name : names) AppendEntry(name.c_str(), "Some Artist - Some Title", 215, 1);
        });
        double bare = BestMilliseconds([&] { BareReadLoop(names, &decoder->record); });
        double read = BestMilliseconds([&] {
            ClearEntries();
            ReadM3U(playlist.c_str());
        });
        if (EntryCount() != size) std::printf("  unexpected: %d entries read\n", EntryCount());
        readTimes[sizeIndex++] = read;
        std::printf("read  %6d entries: ReadM3U %8.1f ms, platform calls only %8.1f ms, ratio %.2f (goal <= 1.5)\n",
                    size, read, bare, read / bare);
        std::printf("      of which %d store appends alone take %8.1f ms; without them the ratio is %.2f\n", size,
                    appends, (read - appends) / bare);
        std::printf("BENCH|playlistfiles: ReadM3U, %d local entries|%.2f ms|%.2f ms bare path, attribute and "
                    "fileInfo calls|%.2fx|<= 1.5x\n", size, read, bare, read / bare);
        std::printf("BENCH|playlistfiles: ReadM3U without the store's appends, %d entries|%.2f ms|%.2f ms bare "
                    "path, attribute and fileInfo calls|%.2fx|-\n", size, read - appends, bare, (read - appends) / bare);

        std::string bytes = PlaylistBytes();
        std::vector<std::string> lines = SplitIntoEntryWrites(bytes);
        std::string written = folder / "written.m3u";
        std::string bareWritten = folder / "bare.m3u";
        WriteM3U(written.c_str()); // once first, so that every timed save replaces a file
        BareWriteLoop(bareWritten, lines);
        const auto bareReplacing = [&] { BareReplacingWriteLoop(folder.Path(), bareWritten, lines); };
        const InterleavedRounds writes(
            {[&] { WriteM3U(written.c_str()); }, [&] { BareWriteLoop(bareWritten, lines); }, bareReplacing});
        const double write = writes.MedianMilliseconds(0), bareWrite = writes.MedianMilliseconds(1),
                     bareReplacingWrite = writes.MedianMilliseconds(2);
        const double toBare = writes.MedianRatio(0, 1), toBareReplacing = writes.MedianRatio(0, 2);
        // After a save, as WriteM3U reads them: the file's bytes have passed through the caches.
        volatile std::size_t fieldBytes = 0;
        const double storeRead = MedianMillisecondsAfter(bareReplacing, [&] { fieldBytes = ReadEntryFields(); });
        bool same = testing_support::ReadFile(written) == bytes && testing_support::ReadFile(bareWritten) == bytes;
        std::printf("write %6d entries: WriteM3U %8.1f ms, one fwrite loop %8.1f ms, ratio %.2f (goal <= 1.5)%s\n",
                    size, write, bareWrite, toBare, same ? "" : "  (bytes differ!)");
        std::printf("      the same loop through a temporary file replacing the target %8.1f ms, ratio %.2f\n",
                    bareReplacingWrite, toBareReplacing);
        std::printf("      reading the fields WriteM3U writes from the store alone (entries of %u bytes) %8.1f ms\n",
                    static_cast<unsigned>(sizeof(PlaylistEntry)), storeRead);
        std::printf("BENCH|playlistfiles: WriteM3U, %d entries|%.2f ms|%.2f ms one fwrite loop|%.2fx|<= 1.5x\n", size,
                    write, bareWrite, toBare);
        std::printf("BENCH|playlistfiles: WriteM3U against a replacing fwrite loop, %d entries|%.2f ms|%.2f ms fwrite "
                    "loop into a temporary file, MoveFileExA write-through|%.2fx|<= 1.2x\n", size, write,
                    bareReplacingWrite, toBareReplacing);
    }
    std::printf("growth: 100,000-entry read / 10,000-entry read = %.2f (goal <= 11)\n", readTimes[1] / readTimes[0]);
    std::printf("BENCH|playlistfiles: ReadM3U growth, 100,000 against 10,000 entries|%.2f ms|%.2f ms|%.2fx|<= 11x\n",
                readTimes[1], readTimes[0], readTimes[1] / readTimes[0]);
    BenchPlsSave(folder);
    SetCurrentDirectoryA("C:\\");
    ClearEntries();
    return 0;
}
