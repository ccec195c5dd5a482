// The status codes a stream reports through the host's status callback, and the reasons a
// failed start carries. docs/streams.md lists them for script authors; they are our own
// codes, apart from the fetch's 200-206 and 210.
#pragma once

enum StreamStatus {
    kStatusConnecting = 300,   // value: redirects followed so far
    kStatusConnected = 301,    // value 200: the answer will be played
    kStatusBuffering = 302,    // value: percent of the buffer filled before playback (again after an under-run)
    kStatusTitle = 303,        // value 0: the stream title changed
    kStatusEnded = 304,        // value: a StreamEnd
    kStatusStartFailed = 305,  // value: a StartFailure, or the HTTP status of an answer not played
    kStatusReconnecting = 306, // value: the try (1 to kMaxReconnects), as its wait begins
};

enum StreamEnd { kEndClosed = 0, kEndBroken = 1, kEndSilent = 2 };

// Why a start failed. An answer that is neither played nor a redirect gives its own HTTP
// status (100-599) instead.
enum StartFailure {
    kFailNotResolved = 1,
    kFailRefused = 2,
    kFailTimedOut = 3,
    kFailConnectionLost = 4,  // closed or reset before the start was decided
    kFailTooManyRedirects = 5,
    kFailHeadTooLong = 6,
    kFailNotUnderstood = 7,   // no HTTP or ICY status line, or a chunked body
    kFailAddressNotPlayed = 8, // a scheme other than http and https, also in a Location
    kFailNotAudio = 9,        // text/html, or no frames within the first bytes
    kFailCodecNotPlayed = 10, // the Content-Type names a codec this module does not decode
    kFailTls = 11,            // the TLS handshake failed or was cut, or a record was bad
    kFailCertificateNotTrusted = 12, // unknown issuer, self-signed, partial chain, bad signature
    kFailCertificateExpired = 13,
    kFailCertificateWrongName = 14,
    kFailNoResources = 15,    // the module could not start the connection
};

constexpr int kMaxReconnects = 3;
