#include "playlist/store.h"

#include "core/text.h"

#include <windows.h>

#include <climits>
#include <cstdint>
#include <cstring>

namespace {

PlaylistEntry* block = nullptr; // slots 0..count-1 hold the entries in playlist order
int count = 0;
int capacity = 0; // the slots the capacity policy grants
int reserved = 0; // the slots the block really holds: capacity or more
int position = 0;
unsigned changes = 0;

bool HoldsEntry(int index) {
    return block && index >= 0 && index < count;
}

// A block of slots for the global memory functions; 0 when the size cannot be expressed.
SIZE_T BlockBytes(int slots) {
    if (static_cast<std::uint64_t>(slots) > SIZE_MAX / sizeof(PlaylistEntry)) return 0;
    return static_cast<SIZE_T>(slots) * sizeof(PlaylistEntry);
}

} // namespace

int EntryCount() {
    return count;
}

unsigned EntryChanges() {
    return changes;
}

int EntryCapacity() {
    return capacity;
}

int MovePlaylistPosition(int delta) {
    if (delta == 0) return position;
    long long moved = static_cast<long long>(position) + delta;
    if (moved < 0) {
        position = 0;
        return -1;
    }
    if (moved >= count) {
        position = count - 1;
        return -1;
    }
    position = static_cast<int>(moved);
    return position;
}

int SetPlaylistPosition(int index) {
    position = 0;
    return MovePlaylistPosition(index);
}

unsigned char EntryHasInfo(int index) {
    return HoldsEntry(index) ? block[index].hasInfo : 0;
}

void SetEntryHasInfo(int index, unsigned char value) {
    if (HoldsEntry(index)) block[index].hasInfo = value;
}

int EntryLength(int index) {
    return HoldsEntry(index) ? block[index].length : -1;
}

int CurrentEntryLength() {
    return EntryLength(position);
}

int CopyEntry(int index, char* filename, char* filetitle) {
    if (!HoldsEntry(index)) return 1;
    if (filename) CopyText(filename, kFileNameSize, block[index].filename);
    if (filetitle) CopyText(filetitle, kFileTitleSize, block[index].filetitle);
    return 0;
}

PlaylistEntry* EntryAt(int index) {
    return HoldsEntry(index) ? &block[index] : nullptr;
}

bool AppendEntry(const char* filename, const char* filetitle, int length, unsigned char hasInfo) {
    ++changes;
    if (!EnsureCapacity(count + 16)) return false;
    PlaylistEntry& entry = block[count];
    CopyText(entry.filename, sizeof entry.filename, filename);
    CopyText(entry.filetitle, sizeof entry.filetitle, filetitle);
    entry.length = length;
    entry.hasInfo = hasInfo;
    entry.sortMark = 0;
    ++count;
    return true;
}

int DeleteCurrentEntry() {
    if (!HoldsEntry(position)) return -1;
    ++changes;
    --count;
    if (position == count) {
        --position;
    } else {
        std::memmove(&block[position], &block[position + 1],
                     static_cast<std::size_t>(count - position) * sizeof(PlaylistEntry));
    }
    EnsureCapacity(count);
    return block ? 0 : 1;
}

void SwapEntries(int a, int b) {
    if (a == b || !HoldsEntry(a) || !HoldsEntry(b)) return;
    PlaylistEntry held = block[a];
    block[a] = block[b];
    block[b] = held;
}

void ClearEntries() {
    if (block) GlobalFree(block);
    block = nullptr;
    count = 0;
    capacity = 0;
    reserved = 0;
    position = 0;
}

// Grows to 128 slots beyond what is wanted, and shrinks (in place when it can) only once
// more than 256 slots would lie unused, so long runs of appends or deletions rarely move
// the block. On a failed allocation the block, its entries and the capacity stay as they were.
//
// Growing by 128 slots at a time would copy the whole playlist every 129 appends, which is
// quadratic for long playlists; so the block itself grows by half its size at least, and a
// capacity that still fits in it costs no allocation. Shrinking gives the room back.
bool EnsureCapacity(int wanted) {
    if (wanted < 0) wanted = 0;
    const int old = capacity;
    long long grown = static_cast<long long>(wanted) + 128;
    int target;
    if (wanted > old) {
        if (grown > INT_MAX) return false;
        target = static_cast<int>(grown);
    } else if (wanted >= old - 256) {
        return true;
    } else {
        target = wanted;
    }

    if (target == 0) {
        if (block) GlobalFree(block);
        block = nullptr;
        capacity = 0;
        reserved = 0;
        return true;
    }
    const SIZE_T bytes = BlockBytes(target);
    if (bytes == 0) return false;

    if (!block) {
        auto* fresh = static_cast<PlaylistEntry*>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, bytes));
        if (!fresh) return false;
        block = fresh;
        capacity = reserved = target;
        return true;
    }
    if (target <= reserved && target > old) {
        capacity = target;
        return true;
    }
    if (target < old) {
        // Flags 0: the block is resized where it lies or not at all.
        if (auto* same = static_cast<PlaylistEntry*>(GlobalReAlloc(block, bytes, 0))) {
            block = same;
            capacity = reserved = target;
            return true;
        }
    }
    int slots = target;
    PlaylistEntry* fresh = nullptr;
    const long long roomy = static_cast<long long>(reserved) + reserved / 2;
    if (target > old && roomy > target && roomy <= INT_MAX && BlockBytes(static_cast<int>(roomy))) {
        fresh = static_cast<PlaylistEntry*>(GlobalAlloc(GMEM_FIXED, BlockBytes(static_cast<int>(roomy))));
        if (fresh) slots = static_cast<int>(roomy);
    }
    if (!fresh) fresh = static_cast<PlaylistEntry*>(GlobalAlloc(GMEM_FIXED, bytes));
    if (!fresh) return false;
    const int kept = target < old ? target : old;
    std::memcpy(fresh, block, static_cast<std::size_t>(kept) * sizeof(PlaylistEntry));
    GlobalFree(block);
    block = fresh;
    capacity = target;
    reserved = slots;
    return true;
}
