// Times the playlist store against a std::vector of the same records: appending 100,000
// entries, sorting them by title and randomising them. Prints each as a ratio
// store / vector (best of a few runs each). Run by hand under wine.
#include "core/text.h"
#include "playlist/ordering.h"
#include "playlist/store.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kEntries = 100000;
constexpr int kRuns = 3;

struct Source {
    std::string name;
    std::string title;
};

std::vector<Source> MakeSources() {
    std::mt19937 random(12345);
    const char* words[] = {"Blue", "river", "Night", "echo", "_live", "Morning", "dust", "Zero"};
    std::vector<Source> sources;
    for (int i = 0; i < kEntries; ++i) {
        std::string title = std::string(words[random() % 8]) + " " + words[random() % 8] + " " +
                            std::to_string(random() % 1000000);
        sources.push_back({"C:\\Music\\Some Artist\\Some Album\\" + std::to_string(i) + ".mp3", title});
    }
    return sources;
}

// Best time of work over a few runs; prepare runs untimed before each.
template <typename Prepare, typename Work>
double BestMilliseconds(Prepare prepare, Work work) {
    double best = 1e300;
    for (int run = 0; run < kRuns; ++run) {
        prepare();
        const auto start = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
        best = std::min(best, spent.count());
    }
    return best;
}

// The baseline's title order: A-Z folded to lower case, bytes compared unsigned.
bool TitleLess(const PlaylistEntry& a, const PlaylistEntry& b) {
    static const auto fold = [] {
        std::vector<unsigned char> table(256);
        for (int c = 0; c < 256; ++c) table[c] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        return table;
    }();
    const auto* x = reinterpret_cast<const unsigned char*>(a.filetitle);
    const auto* y = reinterpret_cast<const unsigned char*>(b.filetitle);
    while (*x && fold[*x] == fold[*y]) ++x, ++y;
    return fold[*x] < fold[*y];
}

PlaylistEntry MakeRecord(const Source& source) {
    PlaylistEntry entry;
    CopyText(entry.filename, sizeof entry.filename, source.name.c_str());
    CopyText(entry.filetitle, sizeof entry.filetitle, source.title.c_str());
    entry.length = -1;
    entry.hasInfo = 0;
    entry.sortMark = 0;
    return entry;
}

void AppendAll(const std::vector<Source>& sources) {
    for (const Source& source : sources) AppendEntry(source.name.c_str(), source.title.c_str(), -1, 0);
}

// One readable line, and the uniform line bench/run-all.sh collects (goal "-" for none).
void Report(const char* what, double store, double vector, const char* goal) {
    std::printf("%-14s store %9.2f ms  vector %8.2f ms  ratio %7.2f  goal %s\n", what, store, vector,
                store / vector, goal);
    std::printf("BENCH|playlist: %s, %d entries|%.2f ms|%.2f ms std::vector|%.2fx|%s\n", what, kEntries, store,
                vector, store / vector, goal);
}

} // namespace

int main() {
    const std::vector<Source> sources = MakeSources();
    std::vector<PlaylistEntry> records;

    const auto nothing = [] {};
    const double appendStore = BestMilliseconds(ClearEntries, [&] { AppendAll(sources); });
    const double appendVector = BestMilliseconds(nothing, [&] {
        records = std::vector<PlaylistEntry>();
        for (const Source& source : sources) records.push_back(MakeRecord(source));
    });

    // Every sort starts from a fresh random order, shuffled untimed.
    std::minstd_rand random(1);
    const double sortStore = BestMilliseconds(RandomizeEntries, SortEntriesByTitle);
    const double sortVector = BestMilliseconds([&] { std::shuffle(records.begin(), records.end(), random); },
                                               [&] { std::sort(records.begin(), records.end(), TitleLess); });

    const double randomizeStore = BestMilliseconds(nothing, RandomizeEntries);
    const double randomizeVector =
        BestMilliseconds(nothing, [&] { std::shuffle(records.begin(), records.end(), random); });

    std::printf("%d entries of %u bytes, best of %d runs\n", kEntries,
                static_cast<unsigned>(sizeof(PlaylistEntry)), kRuns);
    Report("append", appendStore, appendVector, "<= 1.5x");
    Report("sort by title", sortStore, sortVector, "<= 2x");
    Report("randomize", randomizeStore, randomizeVector, "-");
    ClearEntries();
    return 0;
}
