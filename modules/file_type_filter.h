// Composing the file-dialog filter of all decoders: NUL-terminated texts alternating
// description and pattern, ended by one more NUL. Plain code, so it also builds natively.
#pragma once

// The host's filter buffer, in bytes.
constexpr int kFileTypeFilterSize = 8192;

// Writes into out (size bytes) the pairs (allSupported, every pattern), (playlists, the
// playlist patterns), one pair per described file type of each list in order, and
// (All files). A pair that does not fit whole is left out, later ones still go in if they
// fit; room for the last pair and the final NUL is always kept. Returns the bytes written,
// the final double NUL included; 0 (and nothing written) when size cannot hold even the
// last pair.
int ComposeFileTypeFilter(const char* const* lists, int listCount, const char* allSupported,
                          const char* playlists, char* out, int size);
