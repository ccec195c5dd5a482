/*
 * Serves reads and seeks from a byte string held in memory, through one position that both methods
 * keep between 0 and the string's size.
 */
#include "plugins/common/av/byte_input.h"

#include <string.h>

namespace in_av {

int MemoryInput::Read(uint8_t *buffer, int bytes)
{
    // Cannot wrap below zero, as position_ never passes the size.
    size_t left = bytes_.size() - position_;
    size_t count = bytes <= 0 ? 0 : static_cast<size_t>(bytes) < left ? static_cast<size_t>(bytes) : left;
    memcpy(buffer, bytes_.data() + position_, count);
    position_ += count;
    return static_cast<int>(count);
}

bool MemoryInput::SeekTo(int64_t offset)
{
    if (offset < 0 || static_cast<uint64_t>(offset) > bytes_.size())
        return false;
    position_ = static_cast<size_t>(offset);
    return true;
}

} // namespace in_av
