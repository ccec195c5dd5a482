#include "playlist/entries.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "core/engine_state.h"
#include "core/names.h"
#include "core/text.h"
#include "core/file_search.h"
#include "modules/module_host.h"
#include "modules/selection.h"
#include "playlist/store.h"

namespace {

constexpr int kMaxPath = kFileNameSize - 1; // 259 characters

char resolvedTitle[kResolvedTitleSize];
int resolvedLength = -1;

bool Contains(const char* text, const char* part) { return std::strstr(text, part) != nullptr; }

// The part after the last "\" (the whole text when it has none).
const char* LastPathPart(const char* path) { return FindLastOf(path, "\\", path - 1) + 1; }

// A found long name replaces the short last part of path, when it has more than spaces
// and the result still fits; a wildcard in path would find some other file, so such a
// path is kept as it is.
void ExpandShortName(char (&path)[kFileNameSize]) {
    if (!Contains(path, "~") || std::strpbrk(path, "*?")) return;
    FileSearch search(path);
    if (!search.Found() || search.Name()[std::strspn(search.Name(), " ")] == '\0') return;
    std::size_t folderLength = static_cast<std::size_t>(LastPathPart(path) - path);
    if (folderLength + std::strlen(search.Name()) > kMaxPath) return;
    CopyText(path + folderLength, sizeof path - folderLength, search.Name());
}

// An address or a "x:\\" name as it is; anything else as a full path with its short last
// part expanded; the name itself (cut) when the full path cannot be had or does not fit.
void NormaliseName(const char* name, char (&path)[kFileNameSize]) {
    if (!name) name = "";
    if (!Contains(name, "://") && !Contains(name, ":\\\\")) {
        DWORD length = GetFullPathNameA(name, kMaxPath, path, nullptr);
        if (length > 0 && length < static_cast<DWORD>(kMaxPath)) {
            ExpandShortName(path);
            return;
        }
    }
    CopyText(path, sizeof path, name);
}

// Calls a decoder's file information for name and turns its milliseconds into seconds.
void AskDecoder(TunariInModule* decoder, const char* name) {
    int lengthMs = -1;
    decoder->fileInfo(name, resolvedTitle, &lengthMs);
    resolvedTitle[kResolvedTitleSize - 1] = '\0';
    resolvedLength = lengthMs == -1 ? -1 : lengthMs / 1000;
}

// Resolves name with wantInfo true and cleans the title; the title goes to title.
void ResolveCleanTitle(const char* name, char (&title)[kResolvedTitleSize]) {
    CopyText(title, sizeof title, ResolveTitle(name, true));
    CleanTitle(title);
}

// Stores a resolution into the entry at position, if it is still there: the title always,
// the length unless it is -1, and hasInfo 1.
void StoreResolution(int position, const char* title) {
    PlaylistEntry* entry = EntryAt(position);
    if (!entry) return;
    CopyText(entry->filetitle, sizeof entry->filetitle, title);
    entry->hasInfo = 1;
    if (resolvedLength != -1) entry->length = resolvedLength;
}

} // namespace

void AddEntryByName(const char* name) {
    char path[kFileNameSize];
    NormaliseName(name, path);
    char title[kResolvedTitleSize];
    bool wantInfo = gSettings.readInfoOnAdd == 1;
    CopyText(title, sizeof title, ResolveTitle(path, wantInfo));
    CleanTitle(title);
    AppendEntry(path, title, resolvedLength, wantInfo ? 1 : 0);
}

void AddEntryWithInfo(const char* name, const char* title, int lengthSeconds) {
    char path[kFileNameSize];
    NormaliseName(name, path);
    AppendEntry(path, title ? title : "", lengthSeconds, 1);
}

const char* ResolveTitle(const char* name, bool wantInfo) {
    if (!name) name = "";
    resolvedLength = -1;
    resolvedTitle[0] = '\0';
    if (!wantInfo && !EqualNoCase(NameExtension(name), "aip")) {
        CopyText(resolvedTitle, sizeof resolvedTitle, Contains(name, "://") ? name : LastPathPart(name));
    } else if (*name) {
        TunariInModule* decoder = FindDecoder(name);
        if (decoder) {
            AskDecoder(decoder, name);
        } else {
            CopyText(resolvedTitle, sizeof resolvedTitle, name);
        }
    } else if (gCurrentDecoder) {
        AskDecoder(gCurrentDecoder, "");
    }
    return resolvedTitle;
}

int ResolvedLength() { return resolvedLength; }

void CurrentItem(char* filename, char* displayTitle) {
    int position = MovePlaylistPosition(0);
    char title[kFileTitleSize];
    if (CopyEntry(position, filename, title) != 0) {
        filename[0] = '\0';
        displayTitle[0] = '\0';
        return;
    }
    std::snprintf(displayTitle, kTransitTitleSize, "%d. %s", position + 1, title);
}

void CompleteCurrentItem(char* filename, char* displayTitle) {
    int position = MovePlaylistPosition(0);
    const PlaylistEntry* entry = EntryAt(position);
    if (entry && !entry->hasInfo) {
        // The decoder may reach the container (a status event) and so change the playlist:
        // work on a copy of the name and find the entry again afterwards.
        char name[kFileNameSize];
        CopyText(name, sizeof name, entry->filename);
        char title[kResolvedTitleSize];
        ResolveCleanTitle(name, title);
        StoreResolution(position, title);
    }
    CurrentItem(filename, displayTitle);
}

void RefreshCurrentFromPlaying() {
    int position = MovePlaylistPosition(0);
    if (!EntryAt(position)) return;
    char title[kResolvedTitleSize];
    ResolveCleanTitle("", title);
    StoreResolution(position, title);
}
