// APEv2 (and APEv1) tags at the end of a file: plain parsing over bytes, no platform calls.
#pragma once

#include <cstddef>
#include <cstdint>

#include "plugins/in_mpeg/id3_tags.h"

constexpr size_t kApeFooterBytes = 32;

struct ApeFooter {
    uint64_t tagBytes = 0;   // the whole tag: header (when there is one), items, footer
    uint64_t itemBytes = 0;  // the items, which end where the footer starts
    uint32_t itemCount = 0;
};

// Reads the APE footer in the 32 bytes at `footer`, the last bytes before file offset
// `tagEnd`. False when they are no APE footer, or the tag would start before the file does.
bool ParseApeFooter(const uint8_t* footer, size_t size, uint64_t tagEnd, ApeFooter& out);

// Reads up to `count` items from `items` (the item bytes from the first item on, possibly
// cut short) and fills the fields of texts that are still empty from the text items Title,
// Artist, Album, Comment, Year and Genre (keys without regard to case; the first value).
void ReadApeItems(const uint8_t* items, size_t size, uint32_t count, TagTexts& texts);
