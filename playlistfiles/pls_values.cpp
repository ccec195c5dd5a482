/*
 * Scans a section's key names for the largest usable file number and sorts each entry's values
 * into skip, check on disk, and add with or without info, keeping no state between calls.
 */
#include "playlistfiles/pls_values.h"

#include <climits>
#include <cstring>

#include "core/text.h"

namespace {

// N of a key "File<N>", or 0 when the key is not of that form.
int FileKeyNumber(const char* key, std::size_t length) {
    static constexpr char kPrefix[] = "file";
    constexpr std::size_t kPrefixLength = sizeof kPrefix - 1;
    if (length <= kPrefixLength) return 0;
    for (std::size_t at = 0; at < kPrefixLength; ++at) {
        if (FoldCase(key[at]) != kPrefix[at]) return 0;
    }
    if (key[kPrefixLength] == '0') return 0;
    long long number = 0;
    for (std::size_t at = kPrefixLength; at < length; ++at) {
        if (key[at] < '0' || key[at] > '9') return 0;
        number = number * 10 + (key[at] - '0');
        // Tested after each digit, so number stays far below the long long limit: 2147483648 gives
        // 0 and the key is ignored.
        if (number > INT_MAX) return 0;
    }
    return static_cast<int>(number);
}

} // namespace

int HighestFileNumber(const char* keyList, std::size_t size) {
    int highest = 0;
    std::size_t at = 0;
    while (at < size && keyList[at] != '\0') {
        std::size_t length = strnlen(keyList + at, size - at);
        int number = FileKeyNumber(keyList + at, length);
        if (number > highest) highest = number;
        // Steps over the name and its NUL; a last name without one ends at size, so at becomes
        // size + 1 and the loop stops.
        at += length + 1;
    }
    return highest;
}

PlsEntryPlan PlanPlsEntry(const char* file, const char* title) {
    PlsEntryPlan plan{};
    plan.add = file[0] != '\0';
    plan.mustExistLocally = std::strstr(file, "://") == nullptr;
    plan.withInfo = title[0] != '\0';
    return plan;
}
