// The one playlist of the process: PlaylistEntry records back to back in one block from the
// global memory functions, the entry count, the slot count and the current position.
// Every read tolerates any index and answers a bad one with a neutral value.
#pragma once

constexpr int kFileNameSize = 260;  // at most 259 characters
constexpr int kFileTitleSize = 400; // at most 399 characters

struct PlaylistEntry {
    char filename[kFileNameSize];
    char filetitle[kFileTitleSize];
    int length;             // seconds, -1 when there is none
    unsigned char hasInfo;  // 1 when title and length are final
    unsigned char sortMark; // scratch flag of the sort
};

int EntryCount();
// Counts the appends and deletions so far; the shuffle walk rebuilds its order when it changed.
unsigned EntryChanges();
int EntryCapacity();
// delta 0 returns the position unchecked; otherwise moves and clamps, -1 when clamped.
int MovePlaylistPosition(int delta);
// Position 0, then MovePlaylistPosition(index).
int SetPlaylistPosition(int index);
unsigned char EntryHasInfo(int index);
void SetEntryHasInfo(int index, unsigned char value);
int EntryLength(int index);
int CurrentEntryLength();
// 0 and the texts copied into the buffers given (either may be null); 1 for no such entry.
int CopyEntry(int index, char* filename, char* filetitle);
// The entry at index for in-place updates by the entry helpers, or null.
PlaylistEntry* EntryAt(int index);
// Appends an entry. Returns false, with the playlist unchanged, when no block can be had.
bool AppendEntry(const char* filename, const char* filetitle, int length, unsigned char hasInfo);
int DeleteCurrentEntry();
void SwapEntries(int a, int b);
void ClearEntries();
// The capacity policy; used by AppendEntry and DeleteCurrentEntry. False when a needed
// block could not be allocated (the entries held stay intact).
bool EnsureCapacity(int wanted);
