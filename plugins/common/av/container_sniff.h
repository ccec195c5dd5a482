// Which container a file holds, told from its first bytes alone (a claim must stay cheap:
// no probe of the whole library per playlist entry).
#pragma once

#include <cstddef>
#include <cstdint>

namespace in_av {

// The bytes a sniff looks at, after an ID3v2 tag when one leads the file.
const size_t kSniffBytes = 64;

// The size of an ID3v2 tag at the start of bytes (header, body and footer), 0 when none.
int64_t LeadingId3v2Bytes(const uint8_t *bytes, size_t count);

// The name of the demuxer for a file starting with bytes, or null when they start no
// container this module reads. afterId3 tells that an ID3v2 tag came first, which only
// a few containers allow.
const char *DemuxerForStart(const uint8_t *bytes, size_t count, bool afterId3);

} // namespace in_av
