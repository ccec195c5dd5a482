// A bounded ring of bytes between a stream's reading thread and its decoding thread. Plain
// storage without a lock: the owner guards it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class ByteRing {
public:
    explicit ByteRing(size_t capacity) : bytes_(capacity) {}

    size_t Capacity() const { return bytes_.size(); }
    size_t Size() const { return size_; }
    size_t Room() const { return bytes_.size() - size_; }
    // Appends as much of data as there is room for; returns how much.
    size_t Write(const uint8_t* data, size_t size);
    // Takes up to size bytes from the front; returns how many.
    size_t Read(uint8_t* out, size_t size);

private:
    std::vector<uint8_t> bytes_;
    size_t head_ = 0; // next byte to read
    size_t size_ = 0;
};
