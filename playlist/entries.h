// Names becoming playlist entries: full paths, long names, titles and lengths asked of the
// decoder module, title clean-up, and the current entry copied into the engine's buffers.
#pragma once

constexpr int kResolvedTitleSize = 2048;

void AddEntryByName(const char* name);
void AddEntryWithInfo(const char* name, const char* title, int lengthSeconds);
// Title into the process-wide resolution buffer (returned), length in seconds (or -1)
// into ResolvedLength().
const char* ResolveTitle(const char* name, bool wantInfo);
int ResolvedLength();
char* CleanTitle(char* title);
// filename: 260 bytes, displayTitle: 2048 bytes.
void CurrentItem(char* filename, char* displayTitle);
void CompleteCurrentItem(char* filename, char* displayTitle);
void RefreshCurrentFromPlaying();
