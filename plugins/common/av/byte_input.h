// The bytes a decoder reads, behind one small interface: a file today, a network stream
// later. The decoder sees only this, through the I/O context it builds over it.
#pragma once

#include <cstdint>
#include <string>

namespace in_av {

class ByteInput {
public:
    virtual ~ByteInput() = default;
    // Reads up to bytes at the current position and moves past them: the count read,
    // 0 at the end.
    virtual int Read(uint8_t *buffer, int bytes) = 0;
    // Moves to offset; false when the input cannot seek there (a stream never can).
    virtual bool SeekTo(int64_t offset) = 0;
    // The whole size, or -1 when it is not known (a stream).
    virtual int64_t Size() const = 0;
};

// Bytes held in memory: for tests and the fuzzing build.
class MemoryInput : public ByteInput {
public:
    explicit MemoryInput(std::string bytes) : bytes_(std::move(bytes)) {}
    int Read(uint8_t *buffer, int bytes) override;
    bool SeekTo(int64_t offset) override;
    int64_t Size() const override { return static_cast<int64_t>(bytes_.size()); }

private:
    std::string bytes_;
    size_t position_ = 0;
};

} // namespace in_av
