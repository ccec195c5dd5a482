// The extension lists of the decoder modules we ship, in one place: each module hands its
// own to the host, and none opens a file whose extension another one lists (so which
// module plays a name never depends on the order the folder lists them in, and a playlist
// of one format costs one open per entry).
#pragma once

namespace tunari_plugin {

enum class ShippedDecoder { Riff, Mpeg, Av };

// The module's pairs of extensions and description, ended by an empty extension text.
const char *ExtensionListOf(ShippedDecoder decoder);

// Whether the name's extension (case ignored) is in the list of a shipped decoder other
// than self.
bool ListedByAnotherDecoder(const char *name, ShippedDecoder self);

} // namespace tunari_plugin
