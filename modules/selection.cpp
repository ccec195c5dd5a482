#include "modules/selection.h"

#include <cstdio>

#include "core/engine_state.h"
#include "core/names.h"
#include "core/notices.h"
#include "core/resources.h"
#include "core/text.h"
#include "modules/extension_list.h"
#include "modules/file_type_filter.h"
#include "modules/module_host.h"

namespace {

constexpr unsigned kAllSupportedStringId = 23;
constexpr unsigned kPlaylistsStringId = 22;
constexpr int kGroupDescriptionSize = 1024;

char fileTypeFilter[kFileTypeFilterSize];

TunariInModule* ClaimingDecoder(const char* name) {
    for (int slot = 0; slot < kDecoderSlots && gDecoders[slot]; ++slot) {
        if (gDecoders[slot]->claims(name)) return gDecoders[slot];
    }
    return nullptr;
}

TunariInModule* DecoderForExtension(const char* ext) {
    for (int slot = 0; slot < kDecoderSlots && gDecoders[slot]; ++slot) {
        if (ListHasExtension(gDecoders[slot]->extensions, ext)) return gDecoders[slot];
    }
    return nullptr;
}

const char* DefaultExtension() {
    char* ext = gSettings.defaultExtension;
    // An empty or space-led setting is overwritten in gSettings itself, so later readers see "mp3"
    // too.
    if (!ext[0] || ext[0] == ' ') CopyText(ext, sizeof gSettings.defaultExtension, "mp3");
    return ext;
}

// mayRetry is false for the substitute name: a default extension holding "." or "\" would
// otherwise give a substitute whose extension differs again.
TunariInModule* FindDecoderFor(const char* name, bool mayRetry) {
    const char* ext = NameExtension(name);
    TunariInModule* found = ClaimingDecoder(name);
    if (!found) found = DecoderForExtension(ext);
    if (!found) {
        const char* defaultExt = DefaultExtension();
        // With an equal extension the substitute would only repeat the extension search that just
        // failed.
        if (!mayRetry || EqualNoCase(ext, defaultExt)) return nullptr;
        // The 3 holds "hi."; the setting's size already counts the NUL. With default "mp3", an
        // unmatched "song.xyz" is looked up again as "hi.mp3".
        char substitute[3 + sizeof gSettings.defaultExtension];
        std::snprintf(substitute, sizeof substitute, "hi.%s", defaultExt);
        return FindDecoderFor(substitute, false);
    }
    // A window already set is kept.
    if (!found->window) found->window = gEngine.messageWindow;
    return found;
}

} // namespace

TunariInModule* FindDecoder(const char* name) { return FindDecoderFor(name ? name : "", true); }

TunariInModule* SelectDecoderForPlay(const char* name) {
    TunariInModule* decoder = FindDecoder(name);
    if (!decoder) {
        PostEngineEvent(kEventNoDecoder);
        return nullptr;
    }
    if (!(decoder->flags & TUNARI_IN_USES_OUTPUT)) {
        decoder->output = nullptr;
        return decoder;
    }
    TunariOutModule* output = FindOutputByName(gPreferredOutput);
    if (!output) {
        // No event says why the start fails; a module author sees it in the debugger output.
        char line[MAX_PATH + sizeof gPreferredOutput + 80];
        std::snprintf(line, sizeof line, "%s: writes through an output module, and none named %s is loaded\n",
                      ModuleFileName(decoder), gPreferredOutput);
        OutputDebugStringA(line);
        return nullptr;
    }
    decoder->output = output;
    output->window = gEngine.messageWindow;
    return decoder;
}

const char* BuildFileTypeFilter(int* length) {
    const char* lists[kDecoderSlots];
    int count = 0;
    while (count < kDecoderSlots && gDecoders[count]) {
        lists[count] = gDecoders[count]->extensions;
        ++count;
    }
    char allSupported[kGroupDescriptionSize];
    char playlists[kGroupDescriptionSize];
    LoadResourceString(kAllSupportedStringId, allSupported, sizeof allSupported);
    LoadResourceString(kPlaylistsStringId, playlists, sizeof playlists);
    int used = ComposeFileTypeFilter(lists, count, allSupported, playlists, fileTypeFilter, sizeof fileTypeFilter);
    if (length) *length = used;
    // The next call overwrites this buffer.
    return fileTypeFilter;
}
