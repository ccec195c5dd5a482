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
