/*
 * Cuts text to fit a fixed buffer; CopyBounded only measures its source and leaves copying and
 * termination to CopyBoundedN.
 */
#include "plugins/common/bounded_text.h"

#include <string.h>

namespace tunari_plugin {

void CopyBoundedN(char *destination, int size, const char *source, int length)
{
    if (!destination || size <= 0)
        return;
    if (!source || length < 0)
        length = 0;
    // One byte is kept for the NUL: size 8 with length 10 copies 7.
    int copied = length < size - 1 ? length : size - 1;
    memcpy(destination, source ? source : "", static_cast<size_t>(copied));
    destination[copied] = '\0';
}

void CopyBounded(char *destination, int size, const char *source)
{
    int length = source ? static_cast<int>(strnlen(source, size > 0 ? static_cast<size_t>(size) : 0)) : 0;
    CopyBoundedN(destination, size, source, length);
}

} // namespace tunari_plugin
