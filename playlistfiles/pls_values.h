// The value handling of the PLS reader, as plain code without platform calls: which numbers
// are worth reading, and what the values read for one number make of an entry.
#pragma once

#include <cstddef>

// The highest N for which the key list of the section has a key "File<N>" (in any case, N
// in decimal without leading zeros), 0 when there is none. keyList holds NUL-terminated key
// names one after another, ended by an empty one or by size.
int HighestFileNumber(const char* keyList, std::size_t size);

struct PlsEntryPlan {
    bool add;              // false: the number is skipped
    bool mustExistLocally; // the name is a local file that has to exist
    bool withInfo;         // add with the title and length read, else by name
};

// file: the File value; title: the Title value (empty when the file's version has none).
PlsEntryPlan PlanPlsEntry(const char* file, const char* title);
