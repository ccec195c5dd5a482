// The control module's string resources.
#pragma once

// The string id into buffer (size bytes), or "Error loading string" (cut to the buffer) when
// there is none. buffer null: a process-wide buffer of 1024 bytes. Returns the buffer.
const char* LoadResourceString(unsigned id, char* buffer, int size);
