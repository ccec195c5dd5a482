/*
 * Reads strings from the control's own module, with a fixed text as fallback.
 */
#include "core/resources.h"

#include <windows.h>

#include "core/engine_state.h"
#include "core/text.h"

namespace {

constexpr int kResourceBufferSize = 1024;
char resourceBuffer[kResourceBufferSize];

} // namespace

const char* LoadResourceString(unsigned id, char* buffer, int size) {
    if (!buffer) {
        // The next call with a null buffer overwrites this text, so copy it if it must last.
        buffer = resourceBuffer;
        size = sizeof resourceBuffer;
    }
    if (size <= 0) return buffer;
    if (LoadStringA(gModuleInstance, id, buffer, size) <= 0) CopyText(buffer, size, "Error loading string");
    return buffer;
}
