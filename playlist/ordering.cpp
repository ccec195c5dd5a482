#include "playlist/ordering.h"

#include "engine/engine_state.h"
#include "playlist/store.h"

#include <windows.h>

#include <cstdlib>

namespace {

// The shuffle walk: a permutation of entry indexes, built for one entry count.
int* orderTable = nullptr;
int cursor = 0;               // index into orderTable of the entry last picked
int builtCount = -1;          // no entry count is negative, so the first pick builds
bool stale = true;

// Leaves slot i in place with chance 1/(n - i), else exchanges it with a later slot chosen
// uniformly. Each step draws the partner first and the decision second: callers that seed
// rand see exactly this sequence of calls.
template <typename Exchange>
void ShuffleSlots(int n, Exchange exchange) {
    for (int i = 0; i + 1 < n; ++i) {
        const int j = std::rand() % (n - i - 1) + i + 1;
        if (std::rand() % (n - i) != 0) exchange(i, j);
    }
}

unsigned char FoldAsciiUpper(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

int CompareTitles(const void* left, const void* right) {
    const auto* a = reinterpret_cast<const unsigned char*>(static_cast<const PlaylistEntry*>(left)->filetitle);
    const auto* b = reinterpret_cast<const unsigned char*>(static_cast<const PlaylistEntry*>(right)->filetitle);
    for (int i = 0; i < kFileTitleSize; ++i) {
        const unsigned char x = FoldAsciiUpper(a[i]);
        const unsigned char y = FoldAsciiUpper(b[i]);
        if (x != y) return x < y ? -1 : 1;
        if (x == 0) break;
    }
    return 0;
}

bool RebuildOrder(int n) {
    builtCount = n;
    stale = false;
    if (orderTable) GlobalFree(orderTable);
    orderTable = static_cast<int*>(GlobalAlloc(GMEM_FIXED, static_cast<SIZE_T>(n) * sizeof(int)));
    if (!orderTable) {
        stale = true; // try again at the next pick
        return false;
    }
    for (int i = 0; i < n; ++i) orderTable[i] = i;
    for (int discarded = std::rand() % 37 + 18; discarded > 0; --discarded) std::rand();
    ShuffleSlots(n, [](int i, int j) {
        const int held = orderTable[i];
        orderTable[i] = orderTable[j];
        orderTable[j] = held;
    });
    cursor = 0;
    return true;
}

} // namespace

void SortEntriesByTitle() {
    const int n = EntryCount();
    if (n < 2) return;
    PlaylistEntry* entries = EntryAt(0);
    for (int i = 0; i < n; ++i) entries[i].sortMark = 0;
    if (PlaylistEntry* current = EntryAt(MovePlaylistPosition(0))) current->sortMark = 1;
    std::qsort(entries, static_cast<std::size_t>(n), sizeof(PlaylistEntry), CompareTitles);
    for (int i = 0; i < n; ++i) {
        if (entries[i].sortMark) {
            SetPlaylistPosition(i);
            return;
        }
    }
}

void RandomizeEntries() {
    ShuffleSlots(EntryCount(), [](int i, int j) {
        SwapEntries(i, j);
        const int current = MovePlaylistPosition(0);
        if (current == j) {
            SetPlaylistPosition(i);
        } else if (current == i) {
            SetPlaylistPosition(j);
        }
    });
}

int PickShuffled(int step) {
    const int n = EntryCount();
    if (n == 0) {
        builtCount = 0;
        return 0;
    }
    int result = 0;
    if (n != builtCount || stale) {
        // Without an order there is nothing to walk: report the end, position unchanged.
        if (!RebuildOrder(n)) return 1;
    } else {
        const long long moved = static_cast<long long>(cursor) + step;
        if (moved < 0) {
            cursor = 0;
            result = 1;
        } else if (moved >= n) {
            cursor = gEngine.repeat ? 0 : n - 1;
            result = 1;
        } else {
            cursor = static_cast<int>(moved);
        }
    }
    SetPlaylistPosition(orderTable[cursor]);
    return result;
}

void MarkShuffleStale() {
    stale = true;
}
