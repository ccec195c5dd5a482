// Starting the current entry through its decoder, stopping, pausing, position, length,
// seek and volume.
#pragma once

void StartCurrentEntry();
void StopPlayback(bool refresh);
void PausePlayback();
void ResumePlayback();
int OutputTime();
void SeekOutputTime(int ms);
int TrackLength();
void SetDecoderVolume(int value);
int PlayThroughDecoder(const char* name);
// Whether a track-end notice (1026) that has just reached the hidden window still counts:
// the engine's own skip notice, or a decoder's notice while an entry plays. It carries no
// sign of who posted it, so every start and every stop drops the ones already queued.
bool TakeTrackEndNotice();
