// A case-insensitive table from member name to dispid, and how many arguments each member
// takes, built once from the type information. Script hosts ask GetIDsOfNames for one name
// before every late-bound call, and the type information's own lookup walks every member
// with a locale-aware compare.
#pragma once

#include <oaidl.h>

#include <string>
#include <unordered_map>
#include <vector>

class DispatchNames {
public:
    explicit DispatchNames(ITypeInfo* info);
    // False when the name is not a member (the caller then asks the type information,
    // which answers with the proper error).
    bool Find(const OLECHAR* name, DISPID* id) const;
    // True when a call of the member in the way flags ask for (DISPATCH_*) passes more
    // arguments than any of its matching forms takes. The platform's dispatch rejects such
    // a call; wine's drops the extra arguments silently.
    bool TooManyArguments(DISPID id, WORD flags, UINT count) const;

private:
    struct Form {
        DISPID id;
        WORD invokeKind;   // INVOKE_*, which share their values with the DISPATCH_* flags
        UINT mostArguments; // UINT_MAX for a member with a variable argument list
    };
    static std::wstring Fold(const OLECHAR* name);
    std::unordered_map<std::wstring, DISPID> ids_;
    std::vector<Form> forms_;
};
