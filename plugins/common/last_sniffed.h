// What a decoder learned of the last file its claims() read, for the call the host makes
// next about the same name (file information, header information, play): the file is then
// opened once for both. The facts serve one call and only while the file at that name
// still has the stamp it had when it was read; a file changed in between is read anew.
#pragma once

#include "plugins/common/input_file.h"

#include <string>
#include <utility>

namespace tunari_plugin {

template <typename Facts>
class LastSniffed {
public:
    void Keep(const char *name, const FileStamp &stamp, Facts facts)
    {
        name_ = name;
        stamp_ = stamp;
        facts_ = std::move(facts);
    }

    // The facts kept for name, when the file there has stamp now; they are dropped either way.
    bool Take(const char *name, const FileStamp &stamp, Facts *facts)
    {
        bool fresh = Holds(name) && stamp_ == stamp;
        if (fresh)
            *facts = std::move(facts_);
        Drop();
        return fresh;
    }

    // The same, for a file the caller has not opened: its stamp is looked up by name.
    bool Take(const char *name, Facts *facts)
    {
        FileStamp now;
        if (!Holds(name) || !StampOfFile(name, &now)) {
            Drop();
            return false;
        }
        return Take(name, now, facts);
    }

    void Drop()
    {
        name_.clear();
        facts_ = Facts();
    }

private:
    // Nothing is kept for the empty name: claims() is never asked about it.
    bool Holds(const char *name) const { return !name_.empty() && name && name_ == name; }

    std::string name_; // empty when nothing is kept
    FileStamp stamp_;
    Facts facts_;
};

} // namespace tunari_plugin
