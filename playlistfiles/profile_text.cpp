#include "playlistfiles/profile_text.h"

#include <cstring>

#include "core/text.h"

namespace {

// The service's blanks: ASCII white space and the DOS end-of-file mark.
bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r') || c == '\x1a'; }

std::string Lowered(const std::string& text) {
    std::string lowered = text;
    for (char& c : lowered) c = FoldCase(c);
    return lowered;
}

// The text between begin and end without the blanks around it.
void Trim(const char*& begin, const char*& end) {
    while (begin < end && IsBlank(*begin)) ++begin;
    while (end > begin && IsBlank(end[-1])) --end;
}

// Names and values end at a NUL, as the service's own strings do.
std::string UpToNul(const char* begin, const char* end) {
    const void* nul = std::memchr(begin, '\0', static_cast<std::size_t>(end - begin));
    return std::string(begin, nul ? static_cast<const char*>(nul) : end);
}

std::string Trimmed(const char* text) {
    const char* begin = text;
    const char* end = text + std::strlen(text);
    Trim(begin, end);
    return std::string(begin, end);
}

} // namespace

ProfileText::ProfileText(const std::string& content) { Parse(content); }

void ProfileText::Parse(const std::string& content) {
    sections_.clear();
    sectionsByName_.clear();
    Section* section = &AddSection("");
    const char* at = content.data();
    const char* end = at + content.size();
    bool afterKey = false;  // a key was read in this section
    bool afterNamed = true; // and it had a name
    while (at < end) {
        const char* lineEnd = at;
        while (lineEnd < end && *lineEnd != '\r' && *lineEnd != '\n') ++lineEnd;
        const char* line = at;
        at = lineEnd < end ? lineEnd + 1 : end;
        Trim(line, lineEnd);
        if (line == lineEnd) continue;

        if (*line == '[') {
            const char* close = lineEnd;
            while (close > line && close[-1] != ']') --close;
            if (close > line) {
                const char* nameBegin = line + 1;
                const char* nameEnd = close - 1;
                Trim(nameBegin, nameEnd);
                section = &AddSection(UpToNul(nameBegin, nameEnd));
                afterKey = false;
                afterNamed = true;
                continue;
            }
        }

        Key key{std::string(), std::string(), false, false};
        const char* nameEnd = lineEnd;
        if (const char* equals = static_cast<const char*>(std::memchr(line, '=', static_cast<std::size_t>(lineEnd - line)))) {
            const char* valueBegin = equals + 1;
            nameEnd = equals;
            while (nameEnd > line && IsBlank(nameEnd[-1])) --nameEnd;
            while (valueBegin < lineEnd && IsBlank(*valueBegin)) ++valueBegin;
            key.value = UpToNul(valueBegin, lineEnd);
            key.hasValue = true;
        }
        // A key without a name is kept only after a named one (or first in its section).
        if (nameEnd == line && afterKey && !afterNamed) continue;
        key.name = UpToNul(line, nameEnd);
        afterKey = true;
        afterNamed = !key.name.empty();
        AddKey(*section, std::move(key));
    }
}

ProfileText::Section& ProfileText::AddSection(const std::string& name) {
    sectionsByName_[Lowered(name)].push_back(sections_.size());
    sections_.push_back(Section{name, {}, {}});
    return sections_.back();
}

void ProfileText::AddKey(Section& section, Key key) {
    section.positions[Lowered(key.name)].push_back(section.keys.size());
    section.keys.push_back(std::move(key));
}

const std::vector<std::size_t>* ProfileText::SectionsNamed(const std::string& lowerName) const {
    auto found = sectionsByName_.find(lowerName);
    return found == sectionsByName_.end() ? nullptr : &found->second;
}

void ProfileText::Write(const char* section, const char* key, const char* value) {
    std::string sectionName = Trimmed(section);
    std::string keyName = Trimmed(key);
    std::string lowerKey = Lowered(keyName);
    const std::vector<std::size_t>* named = SectionsNamed(Lowered(sectionName));

    if (!value) {
        if (!named) return;
        for (std::size_t index : *named) {
            Section& candidate = sections_[index];
            auto found = candidate.positions.find(lowerKey);
            if (found == candidate.positions.end() || found->second.empty()) continue;
            const std::size_t removed = found->second.front();
            candidate.keys[removed].removed = true;
            found->second.erase(found->second.begin());
            Changed(JoinsNamelessKeys(candidate, removed));
            return;
        }
        return;
    }

    while (IsBlank(*value)) ++value;
    std::size_t sectionIndex = named ? named->front() : sections_.size();
    if (!named) AddSection(sectionName);
    Section& target = sections_[sectionIndex];
    auto found = target.positions.find(lowerKey);
    std::size_t keyIndex;
    if (found != target.positions.end() && !found->second.empty()) {
        keyIndex = found->second.front();
        Key& existing = target.keys[keyIndex];
        if (existing.hasValue && existing.value == value) return;
        existing.value = value;
        existing.hasValue = true;
    } else {
        keyIndex = target.keys.size();
        AddKey(target, Key{keyName, value, true, false});
    }
    if (Changed(std::strpbrk(value, "\r\n") != nullptr)) return;

    // The service reads the file anew for its next write, which drops the blanks after a
    // value; the text written keeps them until then.
    const char* end = value + std::strlen(value);
    if (end > value && IsBlank(end[-1])) {
        Key& written = target.keys[keyIndex];
        rawKey_ = RawKey{sectionIndex, keyIndex, written.value};
        hasRawKey_ = true;
        const char* begin = written.value.data();
        const char* trimmedEnd = begin + written.value.size();
        Trim(begin, trimmedEnd);
        written.value.resize(static_cast<std::size_t>(trimmedEnd - begin));
    }
}

// A key without a name is read only after a named one: removing the named key between two
// nameless ones makes the service drop the second when it reads the file again.
bool ProfileText::JoinsNamelessKeys(const Section& section, std::size_t removed) {
    std::size_t next = removed + 1;
    while (next < section.keys.size() && section.keys[next].removed) ++next;
    if (next == section.keys.size() || !section.keys[next].name.empty()) return false;
    for (std::size_t before = removed; before > 0; --before) {
        if (!section.keys[before - 1].removed) return section.keys[before - 1].name.empty();
    }
    return false;
}

bool ProfileText::Changed(bool readBackDiffers) {
    bool first = !changed_;
    changed_ = true;
    hasRawText_ = false;
    hasRawKey_ = false;
    // What the service reads back from the text it wrote can differ from what it held: after
    // the first write, which drops what its own form cannot hold (blank lines, keys cut short
    // by a NUL, a header without a name), and after the writes the caller names (a line end
    // inside a value, nameless keys brought together). Then the text is read back the way
    // the service does.
    if (!first && !readBackDiffers) return false;
    rawText_ = Text();
    hasRawText_ = true;
    Parse(rawText_);
    return true;
}

std::string ProfileText::Text() const {
    if (hasRawText_) return rawText_;
    std::string text;
    for (std::size_t sectionIndex = 0; sectionIndex < sections_.size(); ++sectionIndex) {
        const Section& section = sections_[sectionIndex];
        if (!section.name.empty()) {
            text += '[';
            text += section.name;
            text += "]\r\n";
        }
        for (std::size_t keyIndex = 0; keyIndex < section.keys.size(); ++keyIndex) {
            const Key& key = section.keys[keyIndex];
            if (key.removed) continue;
            text += key.name;
            if (key.hasValue) {
                text += '=';
                bool raw = hasRawKey_ && rawKey_.section == sectionIndex && rawKey_.key == keyIndex;
                text += raw ? rawKey_.value : key.value;
            }
            text += "\r\n";
        }
    }
    return text;
}
