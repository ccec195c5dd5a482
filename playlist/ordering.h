// Sorting, randomising, and the shuffle walk over the playlist.
#pragma once

void SortEntriesByTitle();
void RandomizeEntries();
// 0, or 1 when the walk ran past one end of its order. The order is rebuilt when the entry
// count or the store's count of changes differs from the one it was built for.
int PickShuffled(int step);
