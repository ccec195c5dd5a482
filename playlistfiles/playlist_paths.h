// What the M3U and PLS readers share: the existence test for names in a playlist, the folder
// of the playlist made current, and a playlist at an address read through the download file.
#pragma once

#include "core/engine_state.h"

bool IsAddress(const char* name);

// The full path of name into path (kPathSize bytes) and, when folder is given, the folder
// part of it, last separator included, into folder (kPathSize bytes; empty text when the
// path ends in a separator). False, with both untouched, when no full path of at most 258
// characters can be formed.
bool FormFullPath(const char* name, char* path, char* folder = nullptr);

// Creates a new, empty temporary file in folder and puts its name into name (kPathSize bytes).
// False when none can be made; the platform call needs the folder to leave 14 characters of
// room in a path, and beyond that it fills the buffer without a terminating NUL.
bool MakeTemporaryFileIn(const char* folder, char* name);

// A name read from a playlist passes when its full path (or, failing that, the name itself)
// names an existing file or folder.
bool LocalFileExists(const char* name);

// Forms the playlist's full path into path (kPathSize bytes) and makes its folder the current
// directory, so that relative names in it resolve beside it. Returns the name to open: the
// full path, or, when none can be formed, the name as given (and no folder is changed).
const char* EnterPlaylistFolder(const char* name, char* path);

// Fetches address into the engine's download file and, when that succeeds, reads the copy
// with readLocal. The download file is deleted afterwards, unless the fetch was refused
// because another one is running (the file is then that fetch's, still in use).
int ReadPlaylistAtAddress(const char* address, int (*readLocal)(const char* path));
