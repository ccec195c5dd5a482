// Choosing the decoder module for a name, and the file-type filter of all decoders.
#pragma once

#include "modules/file_type_filter.h"
#include "sdk/tunari_module.h"

TunariInModule* FindDecoder(const char* name);
// FindDecoder, with event 101 when none, and the preferred output attached when the decoder
// needs one (null when it is not loaded).
TunariInModule* SelectDecoderForPlay(const char* name);
// The NUL-separated filter sequence in a process-wide buffer; its whole length in bytes,
// the final double NUL included, goes to *length.
const char* BuildFileTypeFilter(int* length);
