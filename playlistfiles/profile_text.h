// A profile file (the key=value text with [section] headers that the platform's profile
// service reads and writes) held in memory: parsed as the service parses it, changed as its
// write call changes it, and put back into text in the form the service writes. A run of
// writes then costs one read and one write of the file, where the service rereads and
// rewrites the whole file for every key. Plain code without platform calls.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

class ProfileText {
public:
    // content: the file's bytes (empty for a missing file).
    explicit ProfileText(const std::string& content);

    // What WritePrivateProfileStringA(section, key, value) does to the file: the key is
    // replaced where it stands or added at the end of the first section of that name
    // (the section added at the end when there is none); a null value removes the first
    // such key. Names match without regard to case.
    void Write(const char* section, const char* key, const char* value);

    // False while no write has changed anything: the service then leaves the file as it was.
    bool changed() const { return changed_; }

    // The whole file as the service writes it: one line per key, CR LF line ends, blank lines
    // and the blanks around names and values dropped.
    std::string Text() const;

private:
    struct Key {
        std::string name;
        std::string value;
        bool hasValue;
        bool removed;
    };
    struct Section {
        std::string name;
        std::vector<Key> keys;
        // Lower-cased key name -> positions in keys of the keys still there, in file order.
        std::unordered_map<std::string, std::vector<std::size_t>> positions;
    };

    // The last changed key as it was written, before a reread would drop the blanks after it.
    struct RawKey {
        std::size_t section;
        std::size_t key;
        std::string value;
    };

    void Parse(const std::string& content);
    // Records a change; true when the keys were read back from the text written.
    bool Changed(bool readBackDiffers);
    static bool JoinsNamelessKeys(const Section& section, std::size_t removed);
    Section& AddSection(const std::string& name);
    static void AddKey(Section& section, Key key);
    // The sections named name (lower-cased), in file order.
    const std::vector<std::size_t>* SectionsNamed(const std::string& lowerName) const;

    std::vector<Section> sections_; // sections_[0] holds the keys before the first header
    std::unordered_map<std::string, std::vector<std::size_t>> sectionsByName_;
    bool changed_ = false;
    // The text of the last write when it cannot be made again from the keys (a line end in
    // the value was read back as more lines).
    std::string rawText_;
    bool hasRawText_ = false;
    RawKey rawKey_;
    bool hasRawKey_ = false;
};
