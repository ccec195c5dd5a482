/*
 * Copies bytes into and out of a fixed circular buffer, in at most two pieces when a run wraps
 * past its end.
 */
#include "plugins/common/stream/byte_ring.h"

#include <cstring>

size_t ByteRing::Write(const uint8_t* data, size_t size) {
    size_t capacity = bytes_.size();
    size_t take = size < Room() ? size : Room();
    // With capacity 10, head_ 7 and size_ 2, tail is 9: four bytes go one to 9 and three to 0.
    size_t tail = (head_ + size_) % (capacity ? capacity : 1);
    size_t first = take < capacity - tail ? take : capacity - tail;
    if (first) std::memcpy(bytes_.data() + tail, data, first);
    if (take > first) std::memcpy(bytes_.data(), data + first, take - first);
    size_ += take;
    return take;
}

size_t ByteRing::Read(uint8_t* out, size_t size) {
    size_t capacity = bytes_.size();
    size_t take = size < size_ ? size : size_;
    size_t first = take < capacity - head_ ? take : capacity - head_;
    if (first) std::memcpy(out, bytes_.data() + head_, first);
    if (take > first) std::memcpy(out + first, bytes_.data(), take - first);
    head_ = capacity ? (head_ + take) % capacity : 0;
    size_ -= take;
    return take;
}
