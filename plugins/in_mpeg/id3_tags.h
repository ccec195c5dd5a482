// ID3v1 and ID3v2 (2.2, 2.3, 2.4) tag reading: plain parsing over bytes, no platform calls.
// Texts come out as UTF-16 whatever encoding the tag used; converting them to the system
// code page is the caller's business.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct TagTexts {
    std::u16string title, artist, album, comment, year, genre;
};

// The size of the ID3v2 tag at the start of data (header, body and footer), 0 when data does
// not start with one. The size is what the header claims, even beyond `size`.
uint64_t Id3v2TagBytes(const uint8_t* data, size_t size);

// Reads the ID3v2 tag at the start of data into texts (fields it lacks stay as they are).
// Only the bytes present are read, whatever the header claims. False when there is no tag.
bool ReadId3v2(const uint8_t* data, size_t size, TagTexts& texts);

constexpr size_t kId3v1Bytes = 128;

// True when the last 128 bytes of a file (given as `tail`) are an ID3v1 tag.
bool HasId3v1(const uint8_t* tail, size_t size);

// Fills the fields of texts that are still empty from the ID3v1 tag in `tail`.
bool ReadId3v1(const uint8_t* tail, size_t size, TagTexts& texts);

// UTF-8 text up to its first NUL (or all of it), malformed sequences as U+FFFD, trailing
// spaces dropped.
std::u16string Utf8Text(const uint8_t* data, size_t size);

// The name of an ID3v1 genre number, empty for an unknown one.
std::u16string GenreName(int number);
