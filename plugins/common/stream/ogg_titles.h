// The titles an Ogg station gives in its stream: each new chain (a logical stream that begins
// with its own first page) carries a comment header whose ARTIST and TITLE name what plays
// now. Plain parsing over the audio bytes as they arrive, without platform calls, bounded:
// a page is at most 65307 bytes, and only the start of a comment packet is kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class OggChainTitles {
public:
    // Takes the next audio bytes. True when a chain's comments were read: *title is then
    // "ARTIST - TITLE", the one present alone, or empty when the comments name neither (of
    // several chains in the bytes, the last).
    // Bytes that do not start with an Ogg page make the reader look no further (the
    // stream is of another codec).
    bool Feed(const uint8_t* data, size_t size, std::string* title);

private:
    enum class Codec { Unknown, Vorbis, Opus, Flac, Speex, Other };
    // Takes one whole page at the start of pending_; true when it completed the comments.
    bool TakePage(const uint8_t* page, size_t headerBytes, std::string* title);
    bool TakePacket(std::string* title);

    bool decided_ = false; // whether the stream is Ogg has been told
    bool ogg_ = false;
    std::string pending_;  // bytes not yet taken as whole pages
    bool lastWasFirstPage_ = false;
    uint32_t chainSerial_ = 0;
    bool wanted_ = false;  // the chain's comments are still to come
    Codec codec_ = Codec::Unknown;
    int packetIndex_ = 0;
    std::string packet_;   // the start of the packet being gathered
};

// The title a Vorbis comment block (without any codec prefix) gives: as OggChainTitles.
std::string TitleOfVorbisComments(const uint8_t* data, size_t size);
