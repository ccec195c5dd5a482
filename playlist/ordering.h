// Sorting, randomising, and the shuffle walk over the playlist.
#pragma once

void SortEntriesByTitle();
void RandomizeEntries();
// 0, or 1 when the walk ran past one end of its order. The order is rebuilt when the entry
// count or the store's count of changes differs from the one it was built for.
int PickShuffled(int step);
// The one way forward, for NextTrack and the end of a track: the position moves to the entry
// that plays next, in stored order or by the shuffle walk (which does not land on the entry
// just left when there is another). False at the end with Repeat off; Repeat on starts over.
// Without Shuffle an empty playlist gives -1 as position (true with Repeat on, which sets 0).
bool MoveToNextEntry();
