// Copies into the host's fixed-size text buffers (2048-byte titles, 32-byte tag fields,
// the 8-byte year) for our decoder modules, which cannot use the engine's helpers.
#pragma once

namespace tunari_plugin {

// Always NUL-terminates when size > 0 and never writes more than size bytes (text that
// does not fit is cut); a null destination or size <= 0 writes nothing, a null source is
// empty text.
void CopyBounded(char *destination, int size, const char *source);
// As CopyBounded, from the first length bytes of source (which need no NUL).
void CopyBoundedN(char *destination, int size, const char *source, int length);

} // namespace tunari_plugin
