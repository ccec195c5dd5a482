// Bounded text copies into the engine's fixed-size buffers.
#pragma once

#include <cstddef>

// Copies at most size - 1 bytes of source and always terminates (when size > 0).
// A null source copies as empty text.
void CopyText(char* buffer, std::size_t size, const char* source);
// Appends source to the text in buffer, never writing past size bytes in all.
void AppendText(char* buffer, std::size_t size, const char* source);
