// The module author's table of both layouts, sdk/README.md's "32-bit and 64-bit modules",
// against tunari_module.h as this build compiles it: every row names the field's offset in
// the column of the bitness built (the 32-bit build checks the first column, the 64-bit build
// the second), the module's own fields in their order, and the size of each record.
#include <gtest/gtest.h>

#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

#include "sdk/tunari_module.h"
#include "tests/support/test_support.h"

namespace {

// One row of the README table as text and numbers. Both columns are parsed in either build, and
// ExpectTable picks the one to check.
struct Row {
    std::vector<int> offsets32; // the numbers of the first column ("96 to 136": both)
    std::vector<int> offsets64;
    std::string field;          // the backticked name without its arguments, or the cell's text
};

// Collects the words made up of digits alone, in order: "96 to 136" gives 96 and 136, while a
// heading gives an empty list. A number with punctuation attached is skipped.
std::vector<int> Numbers(const std::string& cell) {
    std::vector<int> numbers;
    std::istringstream words(cell);
    for (std::string word; words >> word;) {
        if (word.find_first_not_of("0123456789") == std::string::npos) numbers.push_back(std::stoi(word));
    }
    return numbers;
}

// A cell with `play(...)` gives play, because the name ends at the first parenthesis or closing
// backtick. A cell without backticks is returned with its outer spaces trimmed and must contain
// some text.
std::string FieldName(const std::string& cell) {
    std::size_t open = cell.find('`');
    if (open == std::string::npos) {
        std::size_t first = cell.find_first_not_of(' ');
        return cell.substr(first, cell.find_last_not_of(' ') + 1 - first);
    }
    std::size_t end = cell.find_first_of("(`", open + 1);
    return cell.substr(open + 1, end - open - 1);
}

// The rows of the table that follows the line "<title>" in the section on both layouts.
std::vector<Row> Table(const std::string& title) {
    std::istringstream readme(testing_support::ReadFile(TUNARI_SDK_README));
    bool inSection = false, inTable = false;
    std::vector<Row> rows;
    for (std::string line; std::getline(readme, line);) {
        // Each second-level heading decides this anew, so the section ends at the next one. Deeper
        // headings begin with "###" and do not match, so they leave the state alone.
        if (line.rfind("## ", 0) == 0) inSection = line == "## 32-bit and 64-bit modules";
        if (!inSection) continue;
        if (line == title) inTable = true;
        // Before the first row is stored, lines that are not rows are skipped, including the title
        // itself and blank lines. After that, the first such line ends the table, which keeps a
        // later table out of the result.
        if (!inTable || line.rfind("| ", 0) != 0) {
            if (!rows.empty()) break;
            continue;
        }
        std::vector<std::string> cells;
        // Dropping the leading bar makes the first column cells[0]. The line "| 0 | 0 | `version`
        // |" splits into two number cells and a name cell.
        std::istringstream parts(line.substr(1));
        for (std::string cell; std::getline(parts, cell, '|');) cells.push_back(cell);
        if (cells.size() < 3 || Numbers(cells[0]).empty()) continue; // the heading and its rule
        rows.push_back({Numbers(cells[0]), Numbers(cells[1]), FieldName(cells[2])});
    }
    // An unknown title or section gives an empty list, which the size check in ExpectTable
    // reports.
    return rows;
}

// What the header says about one row: the label as FieldName returns it, and the offset, or the
// record's size for the final row. The label is a borrowed pointer and must stay valid during the
// check.
struct Expected {
    const char* field;
    std::size_t offset;
};

// Compares the table with the header row by row, so the order of the fields matters as well as
// their offsets. The argument last is used only for a row named serviceSlots.
void ExpectTable(const std::string& title, const std::vector<Expected>& fields, std::size_t last) {
    std::vector<Row> rows = Table(title);
    // Must stop here on a mismatch, because the loop uses one index for both lists.
    ASSERT_EQ(rows.size(), fields.size()) << title;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The pointer size of this build selects the column, so both builds have to run the test
        // to cover the whole table.
        const std::vector<int>& offsets = sizeof(void*) == 8 ? rows[i].offsets64 : rows[i].offsets32;
        ASSERT_FALSE(offsets.empty()) << title << " row " << i;
        EXPECT_EQ(rows[i].field, fields[i].field) << title << " row " << i;
        // For a range, the first number is the offset of the field itself.
        EXPECT_EQ(static_cast<std::size_t>(offsets.front()), fields[i].offset) << title << " " << rows[i].field;
        // The range also names its last slot. With 4-byte slots from 96, index 10 lies at 96 + 10
        // * 4 = 136, the end of "96 to 136". A row with just one number would fail here, since its
        // first and last numbers are the same.
        if (rows[i].field == "serviceSlots") {
            EXPECT_EQ(static_cast<std::size_t>(offsets.back()), last) << title << " the last service slot";
        }
    }
}

// Also accepts an array element, which the decoder test uses for serviceSlots[10].
#define AT(record, field) offsetof(record, field)

TEST(SdkReadme, TheDecoderTableOfBothLayoutsIsTheHeadersForThisBitness) {
    // Several rows share this label, so they are told apart by position and offset alone. The
    // string is a named variable because the expected rows keep pointers into it throughout the
    // call.
    const std::string own = "module's own";
    // The rows must be in the README's order, so a field added to the record needs a row at the
    // same place in both. The last row holds sizeof, which also catches a change in trailing
    // padding that no offset would show.
    ExpectTable("Decoder record:",
                {{"version", AT(TunariInModule, version)},
                 {own.c_str(), AT(TunariInModule, reserved4)},
                 {"window", AT(TunariInModule, window)},
                 {"instance", AT(TunariInModule, instance)},
                 {"extensions", AT(TunariInModule, extensions)},
                 {own.c_str(), AT(TunariInModule, reserved20)},
                 {"flags", AT(TunariInModule, flags)},
                 {own.c_str(), AT(TunariInModule, reserved28)},
                 {own.c_str(), AT(TunariInModule, reserved32)},
                 {"initialise", AT(TunariInModule, initialise)},
                 {"shutDown", AT(TunariInModule, shutDown)},
                 {"fileInfo", AT(TunariInModule, fileInfo)},
                 {own.c_str(), AT(TunariInModule, reserved48)},
                 {"claims", AT(TunariInModule, claims)},
                 {"play", AT(TunariInModule, play)},
                 {"pause", AT(TunariInModule, pause)},
                 {"resume", AT(TunariInModule, resume)},
                 {own.c_str(), AT(TunariInModule, reserved68)},
                 {"stop", AT(TunariInModule, stop)},
                 {"trackLength", AT(TunariInModule, trackLength)},
                 {"outputTime", AT(TunariInModule, outputTime)},
                 {"seek", AT(TunariInModule, seek)},
                 {"setVolume", AT(TunariInModule, setVolume)},
                 {"setBalance", AT(TunariInModule, setBalance)},
                 {"serviceSlots", AT(TunariInModule, serviceSlots)},
                 {own.c_str(), AT(TunariInModule, reserved140)},
                 {"streamInfo", AT(TunariInModule, streamInfo)},
                 {"output", AT(TunariInModule, output)},
                 {"headerInfo", AT(TunariInModule, headerInfo)},
                 {"launchUrl", AT(TunariInModule, launchUrl)},
                 {"status", AT(TunariInModule, status)},
                 {"size of the record", sizeof(TunariInModule)}},
                AT(TunariInModule, serviceSlots[10]));
}

TEST(SdkReadme, TheOutputTableOfBothLayoutsIsTheHeadersForThisBitness) {
    const std::string own = "module's own";
    // The output record has no serviceSlots row, so the final argument is never compared and 0 is
    // just a filler.
    ExpectTable("Output record:",
                {{"version", AT(TunariOutModule, version)},
                 {own.c_str(), AT(TunariOutModule, reserved4)},
                 {"fileName", AT(TunariOutModule, fileName)},
                 {"window", AT(TunariOutModule, window)},
                 {"instance", AT(TunariOutModule, instance)},
                 {own.c_str(), AT(TunariOutModule, reserved20)},
                 {own.c_str(), AT(TunariOutModule, reserved24)},
                 {"initialise", AT(TunariOutModule, initialise)},
                 {"shutDown", AT(TunariOutModule, shutDown)},
                 {"open", AT(TunariOutModule, open)},
                 {"close", AT(TunariOutModule, close)},
                 {"write", AT(TunariOutModule, write)},
                 {"canWrite", AT(TunariOutModule, canWrite)},
                 {"isPlaying", AT(TunariOutModule, isPlaying)},
                 {"pause", AT(TunariOutModule, pause)},
                 {"setVolume", AT(TunariOutModule, setVolume)},
                 {"setPan", AT(TunariOutModule, setPan)},
                 {"flush", AT(TunariOutModule, flush)},
                 {"outputTime", AT(TunariOutModule, outputTime)},
                 {"writtenTime", AT(TunariOutModule, writtenTime)},
                 {"size of the record", sizeof(TunariOutModule)}},
                0);
}

} // namespace
