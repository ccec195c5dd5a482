#include "playlist/ordering.h"

#include "core/engine_state.h"
#include "core/text.h"
#include "playlist/store.h"

#include <windows.h>

#include <cstdlib>

namespace {

// The shuffle walk: a permutation of entry indexes, built for one entry count.
int* orderTable = nullptr;
int cursor = 0;               // index into orderTable of the entry last picked
int builtCount = -1;          // no entry count is negative, so the first pick builds
unsigned builtChanges = 0;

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

int CompareTitles(const char* left, const char* right) {
    const auto* a = reinterpret_cast<const unsigned char*>(left);
    const auto* b = reinterpret_cast<const unsigned char*>(right);
    for (int i = 0; i < kFileTitleSize; ++i) {
        const unsigned char x = FoldCase(a[i]);
        const unsigned char y = FoldCase(b[i]);
        if (x != y) return x < y ? -1 : 1;
        if (x == 0) break;
    }
    return 0;
}

int CompareEntries(const void* left, const void* right) {
    return CompareTitles(static_cast<const PlaylistEntry*>(left)->filetitle,
                         static_cast<const PlaylistEntry*>(right)->filetitle);
}

int CompareEntryPointers(const void* left, const void* right) {
    return CompareTitles((*static_cast<PlaylistEntry* const*>(left))->filetitle,
                         (*static_cast<PlaylistEntry* const*>(right))->filetitle);
}

// order[k] names the entry that belongs in slot k. Follows each cycle of that permutation
// with one held record, so every entry is copied about once; order becomes the identity.
void PlaceInOrder(PlaylistEntry* entries, PlaylistEntry** order, int n) {
    for (int start = 0; start < n; ++start) {
        if (order[start] == &entries[start]) continue;
        const PlaylistEntry held = entries[start];
        int slot = start;
        for (;;) {
            const int from = static_cast<int>(order[slot] - entries);
            order[slot] = &entries[slot];
            if (from == start) {
                entries[slot] = held;
                break;
            }
            entries[slot] = entries[from];
            slot = from;
        }
    }
}

// Sorting pointers and then moving each record once is several times faster than letting
// qsort exchange the large records themselves; without memory for the pointers it does that.
void SortByTitle(PlaylistEntry* entries, int n) {
    const SIZE_T bytes = static_cast<SIZE_T>(n) * sizeof(PlaylistEntry*);
    auto** order = static_cast<PlaylistEntry**>(GlobalAlloc(GMEM_FIXED, bytes));
    if (!order) {
        std::qsort(entries, static_cast<std::size_t>(n), sizeof(PlaylistEntry), CompareEntries);
        return;
    }
    for (int i = 0; i < n; ++i) order[i] = &entries[i];
    std::qsort(order, static_cast<std::size_t>(n), sizeof(PlaylistEntry*), CompareEntryPointers);
    PlaceInOrder(entries, order, n);
    GlobalFree(order);
}

bool RebuildOrder(int n) {
    builtCount = n;
    builtChanges = EntryChanges();
    if (orderTable) GlobalFree(orderTable);
    orderTable = static_cast<int*>(GlobalAlloc(GMEM_FIXED, static_cast<SIZE_T>(n) * sizeof(int)));
    if (!orderTable) {
        builtCount = -1; // try again at the next pick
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
    SortByTitle(entries, n);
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
    if (n != builtCount || builtChanges != EntryChanges()) {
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

bool MoveToNextEntry() {
    if (!gEngine.shuffle) {
        if (MovePlaylistPosition(1) != -1) return true;
        if (!gEngine.repeat) return false;
        SetPlaylistPosition(0);
        return true;
    }
    if (EntryCount() == 0) return false;
    const int left = MovePlaylistPosition(0);
    if (PickShuffled(1) == 1) {
        if (!gEngine.repeat) return false;
        PickShuffled(-1000000000); // back to the first entry of the walk's order
    }
    if (MovePlaylistPosition(0) == left && EntryCount() > 1) PickShuffled(1);
    return true;
}
