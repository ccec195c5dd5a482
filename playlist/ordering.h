// Sorting, randomising, and the shuffle walk over the playlist.
#pragma once

void SortEntriesByTitle();
void RandomizeEntries();
// 0, or 1 when the walk ran past one end of its order.
int PickShuffled(int step);
// Set by appends and deletions; the next pick rebuilds the order.
void MarkShuffleStale();
