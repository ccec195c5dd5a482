/*
 * Matches a file's first bytes against fixed signatures and answers with an FFmpeg demuxer name;
 * it reads no file itself. LeadingId3v2Bytes gives the length of a leading tag, and the bytes
 * found after that tag can then go to DemuxerForStart with afterId3 set, which stops the search
 * partway through the signatures. Each test checks the count before it touches a byte, so a short
 * buffer just fails to match.
 */
#include "plugins/common/av/container_sniff.h"

#include <string.h>

namespace in_av {

namespace {

bool StartsWith(const uint8_t *bytes, size_t count, size_t at, const char *magic, size_t length)
{
    return count >= at + length && memcmp(bytes + at, magic, length) == 0;
}

bool IsAdtsHeader(const uint8_t *bytes, size_t count)
{
    // Sync word, MPEG layer 0 (MPEG audio frames have a non-zero layer), a valid rate index.
    return count >= 7 && bytes[0] == 0xFF && (bytes[1] & 0xF6) == 0xF0 && ((bytes[2] >> 2) & 0x0F) < 13;
}

bool IsAc3Header(const uint8_t *bytes, size_t count)
{
    // Sync word, then (AC-3) a valid rate code and frame size code, or (E-AC-3) bsid 11-16.
    if (count < 6 || bytes[0] != 0x0B || bytes[1] != 0x77)
        return false;
    // AC-3 and E-AC-3 both keep bsid in these five bits, so it can be read before the two are told
    // apart: 0x80 gives 16, E-AC-3.
    int bsid = bytes[5] >> 3;
    if (bsid > 10)
        return bsid <= 16;
    return (bytes[4] >> 6) != 3 && (bytes[4] & 0x3F) < 38;
}

const uint8_t kAsfHeaderGuid[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                    0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};

bool IsMp4Start(const uint8_t *bytes, size_t count)
{
    // A box starts with its four-byte size, so the type is compared at offset 4.
    static const char *const kBoxes[] = {"ftyp", "moov", "mdat", "free", "skip", "wide"};
    for (const char *box : kBoxes)
        if (StartsWith(bytes, count, 4, box, 4))
            return true;
    return false;
}

} // namespace

int64_t LeadingId3v2Bytes(const uint8_t *bytes, size_t count)
{
    if (count < 10 || memcmp(bytes, "ID3", 3) != 0 || bytes[3] == 0xFF || bytes[4] == 0xFF)
        return 0;
    int64_t body = 0;
    for (int i = 6; i < 10; ++i) {
        if (bytes[i] & 0x80)
            return 0;
        // Each size byte carries seven bits: 00 00 02 01 is 2 * 128 + 1 = 257, so the result is
        // 267, or 277 with a footer.
        body = body << 7 | bytes[i];
    }
    bool footer = (bytes[5] & 0x10) != 0;
    return 10 + body + (footer ? 10 : 0);
}

const char *DemuxerForStart(const uint8_t *bytes, size_t count, bool afterId3)
{
    // Containers whose readers skip a leading ID3v2 tag themselves.
    if (StartsWith(bytes, count, 0, "fLaC", 4))
        return "flac";
    if (IsAdtsHeader(bytes, count) || StartsWith(bytes, count, 0, "ADIF", 4))
        return "aac";
    if (IsAc3Header(bytes, count))
        return "ac3";
    if (StartsWith(bytes, count, 0, "TTA1", 4))
        return "tta";
    if (StartsWith(bytes, count, 0, "MAC ", 4))
        return "ape";
    if (StartsWith(bytes, count, 0, "MPCK", 4))
        return "mpc8";
    // Only the low four bits must be 7, so 0x17 passes as 0x07 does.
    if (StartsWith(bytes, count, 0, "MP+", 3) && count > 3 && (bytes[3] & 0x0F) == 7)
        return "mpc";
    if (afterId3)
        return nullptr;
    if (StartsWith(bytes, count, 0, "OggS", 4))
        return "ogg";
    if (IsMp4Start(bytes, count))
        return "mov";
    if (StartsWith(bytes, count, 0, reinterpret_cast<const char *>(kAsfHeaderGuid), sizeof kAsfHeaderGuid))
        return "asf";
    if (StartsWith(bytes, count, 0, "FORM", 4) &&
        (StartsWith(bytes, count, 8, "AIFF", 4) || StartsWith(bytes, count, 8, "AIFC", 4)))
        return "aiff";
    if (StartsWith(bytes, count, 0, ".snd", 4))
        return "au";
    if (StartsWith(bytes, count, 0, "wvpk", 4))
        return "wv";
    if (StartsWith(bytes, count, 0, "caff", 4))
        return "caf";
    if (StartsWith(bytes, count, 0, "\x1A\x45\xDF\xA3", 4))
        return "matroska";
    return nullptr;
}

} // namespace in_av
