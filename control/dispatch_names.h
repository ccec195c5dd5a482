// A case-insensitive table from member name to dispid, built once from the type
// information. Script hosts ask GetIDsOfNames for one name before every late-bound call,
// and the type information's own lookup walks every member with a locale-aware compare.
#pragma once

#include <oaidl.h>

#include <string>
#include <unordered_map>

class DispatchNames {
public:
    explicit DispatchNames(ITypeInfo* info);
    // False when the name is not a member (the caller then asks the type information,
    // which answers with the proper error).
    bool Find(const OLECHAR* name, DISPID* id) const;

private:
    static std::wstring Fold(const OLECHAR* name);
    std::unordered_map<std::wstring, DISPID> ids_;
};
