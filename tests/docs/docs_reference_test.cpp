// The script author's reference against the contract it describes: every member of the type
// library embedded in TunariX.DLL has its section in docs/scripting.md with its dispid, its
// kind and its parameter names, every event and every event and status code has its row in
// docs/events.md, and the library's help strings are the contract's own.
#include <gtest/gtest.h>

#include <windows.h>
#include <oleauto.h>

#include <sstream>
#include <string>
#include <vector>

#include "control/TunariX.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::BuiltFile;
using testing_support::ReadFile;

// Keeps the low byte of each UTF-16 unit, which is exact for the ASCII names and help texts
// compared here. A null BSTR, as for a member without help, gives an empty string. The caller
// still has to free the BSTR.
std::string Narrow(BSTR text) {
    std::string out;
    for (UINT i = 0; text && i < SysStringLen(text); ++i) out += char(text[i]);
    return out;
}

// One function entry of an interface. A property that can be read and written has two entries with
// the same name and dispid but different kinds.
struct Member {
    std::string name;
    MEMBERID dispid;
    INVOKEKIND kind;
    std::vector<std::string> parameters;
    std::string help;
};

// Holds one reference to the type library from construction to destruction. The query methods copy
// what they find into standard strings and free the COM memory before they return.
class TypeLibrary {
public:
    TypeLibrary() {
        std::wstring path;
        for (char c : BuiltFile("TunariX.DLL")) path += wchar_t(c);
        // REGKIND_NONE loads the library without registering it, so the test leaves the registry
        // alone. On failure the constructor throws, the destructor does not run, and the null
        // pointer is never released.
        HRESULT hr = LoadTypeLibEx(path.c_str(), REGKIND_NONE, &library_);
        if (FAILED(hr)) throw std::runtime_error("TunariX.DLL holds no type library");
    }
    ~TypeLibrary() { library_->Release(); }

    // Returns the functions in the library's order. An id that the library does not hold throws,
    // so a wrong id cannot pass for an interface without members.
    std::vector<Member> Members(const GUID& id) const {
        ITypeInfo* info = nullptr;
        if (FAILED(library_->GetTypeInfoOfGuid(id, &info))) throw std::runtime_error("interface not in the library");
        TYPEATTR* attributes = nullptr;
        info->GetTypeAttr(&attributes);
        // A dual interface is found as its dispatch side, which lists IDispatch's members
        // too; its interface side holds only its own.
        HREFTYPE interfaceSide = 0;
        ITypeInfo* own = nullptr;
        // For a dual interface, index -1 asks for the other side of the pair. If the interface is
        // not dual, or either lookup fails, info stays as it was found.
        if (attributes->typekind == TKIND_DISPATCH && (attributes->wTypeFlags & TYPEFLAG_FDUAL) &&
            SUCCEEDED(info->GetRefTypeOfImplType(-1, &interfaceSide)) &&
            SUCCEEDED(info->GetRefTypeInfo(interfaceSide, &own))) {
            // The attributes must go back to the type info that supplied them, so they are
            // released before info is replaced. After that info owns the reference held in own,
            // and the single Release at the end covers both cases.
            info->ReleaseTypeAttr(attributes);
            info->Release();
            info = own;
            info->GetTypeAttr(&attributes);
        }
        std::vector<Member> members;
        for (UINT i = 0; i < attributes->cFuncs; ++i) {
            FUNCDESC* function = nullptr;
            info->GetFuncDesc(i, &function);
            BSTR names[16] = {};
            UINT count = 0;
            // The first name is the member's own and the parameters follow: a method with two
            // parameters gives a count of 3. The array has room for fifteen parameter names.
            info->GetNames(function->memid, names, 16, &count);
            Member member{Narrow(names[0]), function->memid, function->invkind, {}, {}};
            for (UINT n = 1; n < count; ++n) member.parameters.push_back(Narrow(names[n]));
            for (UINT n = 0; n < count; ++n) SysFreeString(names[n]);
            BSTR help = nullptr;
            info->GetDocumentation(function->memid, nullptr, &help, nullptr, nullptr);
            member.help = Narrow(help);
            SysFreeString(help);
            members.push_back(member);
            info->ReleaseFuncDesc(function);
        }
        info->ReleaseTypeAttr(attributes);
        info->Release();
        return members;
    }

    // An unknown id gives an empty string here, so the caller's comparison fails with a readable
    // message instead of an exception.
    std::string Help(const GUID& id) const {
        ITypeInfo* info = nullptr;
        if (FAILED(library_->GetTypeInfoOfGuid(id, &info))) return "";
        BSTR help = nullptr;
        // MEMBERID_NIL asks for the help of the type itself, not of one of its members.
        info->GetDocumentation(MEMBERID_NIL, nullptr, &help, nullptr, nullptr);
        std::string text = Narrow(help);
        SysFreeString(help);
        info->Release();
        return text;
    }

    std::string LibraryHelp() const {
        BSTR help = nullptr;
        // Index -1 stands for the library as a whole.
        library_->GetDocumentation(-1, nullptr, &help, nullptr, nullptr);
        std::string text = Narrow(help);
        SysFreeString(help);
        return text;
    }

private:
    ITypeLib* library_ = nullptr;
};

// TUNARI_DOCS_DIR has to be defined by the build as a path string.
std::string Doc(const char* name) { return ReadFile(std::string(TUNARI_DOCS_DIR) + "/" + name); }

// The text under the heading line "### `name` ..." up to the next heading of any level.
bool Section(const std::string& doc, const std::string& name, std::string& heading, std::string& body) {
    std::istringstream lines(doc);
    std::string line;
    bool inside = false;
    while (std::getline(lines, line)) {
        // Removes the carriage return that a file with Windows line endings leaves after getline.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("#", 0) == 0) {
            if (inside) return true;
            // The closing backtick is part of the match, so looking for `Play` does not stop at a
            // longer name that begins the same way.
            if (line.rfind("### `" + name + "`", 0) == 0) {
                inside = true;
                heading = line;
                continue;
            }
        }
        // Text is appended, so the caller must pass an empty body.
        if (inside) body += line + "\n";
    }
    // The last section of a document has no heading after it and ends with the file, which still
    // counts as found.
    return inside;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Matches at the start of a line, including the very first line. Callers end the text with a
// cell's closing bar, so "| 1 |" does not match the row of code 100.
bool HasTableRow(const std::string& doc, const std::string& start) {
    return Contains(doc, "\n" + start + " ") || doc.rfind(start + " ", 0) == 0;
}

TEST(DocsReference, EveryScriptingMemberHasASectionWithItsDispidKindAndParameters) {
    TypeLibrary library;
    std::string doc = Doc("scripting.md");
    std::vector<Member> members = library.Members(IID_ITunariX);
    // This counts function entries, so a property with both a read and a write side adds two to
    // it.
    EXPECT_EQ(members.size(), 40u) << "the interface's own members";
    for (const Member& member : members) {
        std::string heading, body;
        // Stops the test at the first missing section, because the checks below need its heading
        // and body.
        ASSERT_TRUE(Section(doc, member.name, heading, body)) << "no section \"### `" << member.name << "`\"";
        std::string dispid = "dispid " + std::to_string(member.dispid);
        EXPECT_TRUE(Contains(heading, dispid)) << heading << ": should name " << dispid;
        bool property = member.kind != INVOKE_FUNC;
        // Works in both directions: a property's heading must contain the word, and a method's
        // heading must not.
        EXPECT_EQ(Contains(heading, "property"), property) << heading;
        // Each entry checks its own direction, so the shared heading of a property with both sides
        // must contain "read" and "write".
        if (member.kind == INVOKE_PROPERTYGET) {
            EXPECT_TRUE(Contains(heading, "read")) << heading;
        }
        if (member.kind == INVOKE_PROPERTYPUT) {
            EXPECT_TRUE(Contains(heading, "write")) << heading;
        }
        // A property's value parameter has no name in the library; its reads and writes are
        // described in the section's text.
        if (!property) {
            for (const std::string& parameter : member.parameters) {
                EXPECT_TRUE(Contains(body, "`" + parameter + "`"))
                    << member.name << ": the parameter `" << parameter << "` is not described";
            }
        }
        // Play with dispid 4, for example, needs a row that starts with "| 4 | `Play` |".
        EXPECT_TRUE(HasTableRow(doc, "| " + std::to_string(member.dispid) + " | `" + member.name + "` |"))
            << member.name << " is missing from the dispid table";
    }
}

// The codes of TunariMsgEvent and TunariStatus, and the status codes of the shipped MPEG
// decoder's streams.
const int kCodes[] = {1, 2, 3, 4, 5, 100, 101, 102, 104, 105, 106,
                      200, 201, 202, 203, 204, 205, 206, 210,
                      300, 301, 302, 303, 304, 305, 306};

TEST(DocsReference, EveryEventAndEveryCodeHasItsRowInTheEventsReference) {
    TypeLibrary library;
    std::string doc = Doc("events.md");
    std::vector<Member> events = library.Members(DIID__ITunariXEvents);
    EXPECT_EQ(events.size(), 2u);
    for (const Member& event : events) {
        // In this table the name comes before the dispid, the reverse of the order in
        // scripting.md.
        EXPECT_TRUE(HasTableRow(doc, "| `" + event.name + "` | " + std::to_string(event.dispid) + " |"))
            << event.name << " with dispid " << event.dispid;
        for (const std::string& parameter : event.parameters)
            EXPECT_TRUE(Contains(doc, "`" + parameter + "`")) << event.name << ": parameter " << parameter;
    }
    // The codes come from the list above and not from the type library, so a new code is checked
    // only after it is added there.
    for (int code : kCodes)
        EXPECT_TRUE(HasTableRow(doc, "| " + std::to_string(code) + " |")) << "code " << code << " has no row";
}

TEST(TypeLibrary, HelpStringsAreTheContractsOwnOneWordRule) {
    TypeLibrary library;
    EXPECT_EQ(library.LibraryHelp(), "TunariX 1.0 Type Library");
    EXPECT_EQ(library.Help(IID_ITunariX), "ITunariX Interface");
    EXPECT_EQ(library.Help(DIID__ITunariXEvents), "_ITunariXEvents Interface");
    EXPECT_EQ(library.Help(CLSID_ITunariActiveX), "ITunariActiveX Class");
    for (const GUID* id : {&IID_ITunariX, &DIID__ITunariXEvents}) {
        for (const Member& member : library.Members(*id)) {
            // The expected text is built from the kind and the name, as in "method Play". Both
            // sides of a property share the "property" prefix.
            EXPECT_EQ(member.help, (member.kind == INVOKE_FUNC ? "method " : "property ") + member.name);
        }
    }
}

} // namespace
