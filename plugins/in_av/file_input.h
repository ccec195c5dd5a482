// A file as the decoder's input: the module's file reader, read from a position of its own.
#pragma once

#include "plugins/common/input_file.h"
#include "plugins/common/av/byte_input.h"

namespace in_av {

class FileInput : public ByteInput {
public:
    explicit FileInput(tunari_plugin::InputFile &file) : file_(file) {}
    int Read(uint8_t *buffer, int bytes) override
    {
        int got = file_.ReadAt(position_, buffer, bytes);
        position_ += got;
        return got;
    }
    bool SeekTo(int64_t offset) override
    {
        if (offset < 0 || offset > file_.Size())
            return false;
        position_ = offset;
        return true;
    }
    int64_t Size() const override { return file_.Size(); }

private:
    tunari_plugin::InputFile &file_;
    int64_t position_ = 0;
};

} // namespace in_av
