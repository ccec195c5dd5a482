// Title clean-up: plain code over the host's settings, so it also builds natively.
#include "playlist/entries.h"

#include <cstring>

#include "core/engine_state.h"
#include "core/text.h"

namespace {

constexpr int kCleanTitleLimit = 1023;

} // namespace

// Works in place from a bounded copy, so once a mode is set, text beyond 1023 characters is cut. A
// replacement is never longer than what it replaces: mode 3 turns "a_b%20c" into "a b c".
char* CleanTitle(char* title) {
    unsigned char mode = gSettings.titleCleanup;
    if (mode == 0 || !title) return title;
    char source[kCleanTitleLimit + 1];
    CopyText(source, sizeof source, title);
    char* out = title;
    for (const char* at = source; *at; ++at) {
        if (*at == '_' && (mode & 2)) {
            *out++ = ' ';
        } else if ((mode & 1) && std::strncmp(at, "%20", 3) == 0) {
            *out++ = ' ';
            // The loop's own step skips the third character.
            at += 2;
        } else {
            *out++ = *at;
        }
    }
    *out = '\0';
    return title;
}
