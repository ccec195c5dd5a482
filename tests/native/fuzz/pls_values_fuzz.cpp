// The input is used twice, as the PLS reader gets its values from the profile service:
// - as the section's key list (NUL-separated names, bounded by the size only, so a list
//   that is not terminated is read to its last byte and no further) for HighestFileNumber;
// - as a run of NUL-separated texts taken in pairs as the File and Title values of one
//   number, each cut to the reader's value buffer, for PlanPlsEntry.
#include "playlistfiles/pls_values.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

constexpr std::size_t kValueSize = 260; // what the reader's value buffers hold

void Require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "pls_values_fuzz: %s\n", what);
    std::abort();
}

// True when the list holds the key exactly, in any case.
bool ListHoldsKey(const char* keys, std::size_t size, const std::string& key) {
    for (std::size_t at = 0; at < size && keys[at] != '\0';) {
        const std::size_t length = strnlen(keys + at, size - at);
        if (length == key.size() && strncasecmp(keys + at, key.c_str(), length) == 0) return true;
        at += length + 1;
    }
    return false;
}

// The next text of the input from *at, cut as the profile service cuts a value.
void TakeValue(const char* data, std::size_t size, std::size_t* at, char (&value)[kValueSize]) {
    const std::size_t length = *at < size ? strnlen(data + *at, size - *at) : 0;
    const std::size_t kept = length < kValueSize - 1 ? length : kValueSize - 1;
    if (kept) std::memcpy(value, data + *at, kept);
    value[kept] = '\0';
    *at += length + 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A copy of exactly the input's size, so that reading past it is caught.
    char* keys = static_cast<char*>(std::malloc(size ? size : 1));
    if (size) std::memcpy(keys, data, size);

    const int highest = HighestFileNumber(keys, size);
    Require(highest >= 0, "negative File number");
    if (highest > 0) {
        Require(ListHoldsKey(keys, size, "File" + std::to_string(highest)),
                "highest File number names no key of the list");
    }

    for (std::size_t at = 0; at < size;) {
        char file[kValueSize];
        char title[kValueSize];
        TakeValue(keys, size, &at, file);
        TakeValue(keys, size, &at, title);
        const PlsEntryPlan plan = PlanPlsEntry(file, title);
        Require(plan.add == (file[0] != '\0'), "an empty File value must be skipped");
    }
    std::free(keys);
    return 0;
}
