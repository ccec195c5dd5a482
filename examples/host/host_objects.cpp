/*
 * Answers late-bound calls from scripts: a script engine turns a name into a number with
 * GetIDsOfNames, then passes that number to Invoke, which switches on it or uses it as an index
 * into stored values. Fixed names are numbered from 1 by MemberNames, page members from 100 and
 * functions of other scripts from 1000, so the ranges stay apart. Effects outside the objects,
 * such as output, timers, waiting and quitting, go through HostServices. Invoke empties the result
 * variant first, and the Return helpers then fill it without clearing it.
 */
#include "examples/host/host_objects.h"

namespace {

// Gives the receiver a reference of its own, so a caller that has just created the object must
// still release its first one. With no result wanted, no reference is added.
HRESULT ReturnDispatch(VARIANT* result, IDispatch* object) {
    if (!result) return S_OK;
    result->vt = VT_DISPATCH;
    result->pdispVal = object;
    object->AddRef();
    return S_OK;
}

// Overwrites the variant without freeing what it held; the caller must pass one that is empty or
// just cleared. The explicit length keeps embedded NULs.
HRESULT ReturnText(VARIANT* result, const std::wstring& text) {
    if (!result) return S_OK;
    result->vt = VT_BSTR;
    result->bstrVal = SysAllocStringLen(text.data(), UINT(text.size()));
    return S_OK;
}

// A missing argument and one that does not convert both give the fallback, so text "250" yields
// 250 and text "abc" the fallback. The converted VT_I4 owns no memory and needs no clearing.
long ArgumentNumber(const std::vector<VARIANT*>& args, size_t index, long fallback) {
    if (index >= args.size()) return fallback;
    VARIANT number;
    VariantInit(&number);
    long value = fallback;
    if (SUCCEEDED(VariantChangeType(&number, args[index], 0, VT_I4))) value = number.lVal;
    return value;
}

bool IsPut(WORD flags) { return (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0; }

// The value written by a property put: the argument named DISPID_PROPERTYPUT.
VARIANT* PutValue(DISPPARAMS* params) {
    // Named arguments come first in rgvarg, so the value of a put sits at index 0, where
    // CallArguments leaves it out.
    return params && params->cArgs > 0 ? &params->rgvarg[0] : nullptr;
}

} // namespace

// When nothing matches, id is left untouched. The number is the position plus one, so reordering a
// name list changes the numbers that the Invoke methods test.
bool MemberNames::Find(const wchar_t* name, DISPID* id) const {
    for (size_t i = 0; i < names_.size(); ++i) {
        if (_wcsicmp(names_[i], name) == 0) {
            *id = DISPID(i + 1);
            return true;
        }
    }
    return false;
}

std::vector<VARIANT*> CallArguments(DISPPARAMS* params) {
    std::vector<VARIANT*> args;
    if (!params) return args;
    // Counts down to the named arguments and stops before them: with cArgs 3 and cNamedArgs 1 it
    // takes rgvarg[2], then rgvarg[1]. The pointers refer to the caller's arguments and must not
    // be kept after the call.
    for (UINT i = params->cArgs; i > params->cNamedArgs; --i) {
        // VBScript passes variables by reference, possibly through several levels; unwrapping them
        // lets callers see the variant that holds the value.
        VARIANT* arg = &params->rgvarg[i - 1];
        while (arg->vt == (VT_BYREF | VT_VARIANT)) arg = arg->pvarVal;
        args.push_back(arg);
    }
    return args;
}

std::wstring VariantText(const VARIANT& value) {
    VARIANT text;
    VariantInit(&text);
    std::wstring result;
    // VARIANT_ALPHABOOL turns a boolean into words instead of -1 or 0. A value without a text
    // form, such as an object with no default value, gives an empty string.
    if (SUCCEEDED(VariantChangeType(&text, const_cast<VARIANT*>(&value), VARIANT_ALPHABOOL, VT_BSTR)) && text.bstrVal)
        result.assign(text.bstrVal, SysStringLen(text.bstrVal));
    VariantClear(&text);
    return result;
}

// HostObject: WScript.

namespace {
// The order must match kHostNames, since Find derives the numbers from positions there.
enum HostMember : DISPID { kEcho = 1, kQuit, kSleep, kArguments, kScriptName };
const MemberNames kHostNames({L"Echo", L"Quit", L"Sleep", L"Arguments", L"ScriptName"});

// WScript.Arguments: Count, length, Item(i) and the default member.
class ArgumentList : public DispatchObject {
public:
    explicit ArgumentList(HostServices& host) : host_(host) {}
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        static const MemberNames kNames({L"Count", L"length", L"Item"});
        if (count == 0) return S_OK;
        if (!kNames.Find(names[0], &ids[0])) return DISP_E_UNKNOWNNAME;
        // Item shares the default member's number, so args(0) and args.Item(0) take the same path
        // in Invoke.
        if (ids[0] == 3) ids[0] = DISPID_VALUE;
        return S_OK;
    }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO*, UINT*) override {
        if (result) VariantInit(result);
        const std::vector<std::wstring>& list = host_.Arguments();
        if (id == 1 || id == 2) {
            if (result) {
                result->vt = VT_I4;
                result->lVal = long(list.size());
            }
            return S_OK;
        }
        if (id != DISPID_VALUE) return DISP_E_MEMBERNOTFOUND;
        // The fallback of -1 makes a missing or non-numeric index fail the range check below, just
        // as a negative one does.
        long index = ArgumentNumber(CallArguments(params), 0, -1);
        if (index < 0 || size_t(index) >= list.size()) return DISP_E_BADINDEX;
        return ReturnText(result, list[size_t(index)]);
    }

private:
    HostServices& host_;
};
} // namespace

STDMETHODIMP HostObject::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
    if (count == 0) return S_OK;
    return kHostNames.Find(names[0], &ids[0]) ? S_OK : DISP_E_UNKNOWNNAME;
}

STDMETHODIMP HostObject::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result,
                                EXCEPINFO*, UINT*) {
    if (result) VariantInit(result);
    std::vector<VARIANT*> args = CallArguments(params);
    switch (id) {
    case kEcho: {
        std::wstring line;
        // A space goes before every argument but the first: "a" and 5 become "a 5".
        for (size_t i = 0; i < args.size(); ++i) line += (i ? L" " : L"") + VariantText(*args[i]);
        host_.Echo(line);
        return S_OK;
    }
    case kQuit:
        host_.RequestQuit(int(ArgumentNumber(args, 0, 0)));
        return kQuitResult;
    case kSleep:
        return host_.Pump(DWORD(ArgumentNumber(args, 0, 0))) ? S_OK : kQuitResult;
    case kArguments: {
        // The list starts with one reference, held here. ReturnDispatch adds the script's, so the
        // Release afterwards leaves the script as owner, or deletes the list when no result was
        // wanted.
        ArgumentList* list = new ArgumentList(host_);
        if (!result || args.empty()) {
            HRESULT hr = ReturnDispatch(result, list);
            list->Release();
            return hr;
        }
        // WScript.Arguments(i) in VBScript arrives as one call with the index.
        HRESULT hr = list->Invoke(DISPID_VALUE, IID_NULL, 0, DISPATCH_METHOD, params, result, nullptr, nullptr);
        list->Release();
        return hr;
    }
    case kScriptName:
        return ReturnText(result, host_.ScriptName());
    default:
        return DISP_E_MEMBERNOTFOUND;
    }
}

// PageNode: document, elements, location.

namespace {
const MemberNames kDocumentMethods({L"getElementById", L"createElement"});
constexpr DISPID kFirstHeldMember = 100;
}

// Elements that a script still holds outlive this node. Their document_ pointer is not a counted
// reference; PageNode tests it for null and hands it on, but never follows it.
PageNode::~PageNode() {
    for (VARIANT& value : values_) VariantClear(&value);
    for (auto& element : elements_) element.second->Release();
}

// Finds or adds a member. names_ and values_ grow together and never shrink, so a number handed to
// a script engine stays valid: the first name gets 100, the third 102.
DISPID PageNode::Member(const std::wstring& name) {
    for (size_t i = 0; i < names_.size(); ++i)
        if (_wcsicmp(names_[i].c_str(), name.c_str()) == 0) return DISPID(kFirstHeldMember + i);
    names_.push_back(name);
    values_.emplace_back();
    VariantInit(&values_.back());
    return DISPID(kFirstHeldMember + names_.size() - 1);
}

void PageNode::Set(const std::wstring& name, const std::wstring& text) {
    VARIANT& value = values_[size_t(Member(name) - kFirstHeldMember)];
    VariantClear(&value);
    ReturnText(&value, text);
}

// The map keeps the new element's first reference until the document is destroyed, so the returned
// pointer is borrowed. Ids are compared with regard to case, unlike member names.
PageNode* PageNode::Element(const std::wstring& id) {
    auto found = elements_.find(id);
    if (found != elements_.end()) return found->second;
    PageNode* element = new PageNode(this);
    element->Set(L"id", id);
    elements_[id] = element;
    return element;
}

STDMETHODIMP PageNode::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
    if (count == 0) return S_OK;
    // The document's methods are tried before its held members. Any other name is accepted and
    // creates an empty member, so a script can probe or set whatever it likes without an
    // unknown-name error.
    if (!document_ && kDocumentMethods.Find(names[0], &ids[0])) return S_OK;
    ids[0] = Member(names[0]);
    return S_OK;
}

STDMETHODIMP PageNode::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                              EXCEPINFO*, UINT*) {
    if (result) VariantInit(result);
    std::vector<VARIANT*> args = CallArguments(params);
    if (!document_ && id < kFirstHeldMember) {
        if (id == 1 && !args.empty()) return ReturnDispatch(result, Element(VariantText(*args[0])));
        // The created node is not entered in elements_, so getElementById does not return it, even
        // after a script sets its id.
        PageNode* created = new PageNode(this);
        HRESULT hr = ReturnDispatch(result, created);
        created->Release();
        return hr;
    }
    // For an id below 100 the subtraction wraps to a huge index; the first test on the next line
    // rejects it before it is used.
    size_t index = size_t(id - kFirstHeldMember);
    if (id < kFirstHeldMember || index >= values_.size()) return DISP_E_MEMBERNOTFOUND;
    VARIANT& value = values_[index];
    if (IsPut(flags)) {
        VARIANT* written = PutValue(params);
        if (!written) return DISP_E_PARAMNOTOPTIONAL;
        VariantClear(&value);
        // VariantCopyInd follows a by-reference argument, so the member holds its own value rather
        // than a pointer to the script's variable.
        return VariantCopyInd(&value, written);
    }
    // Calling a member that holds an object, such as a handler function, runs that object's
    // default member with the caller's arguments.
    if ((flags & DISPATCH_METHOD) && value.vt == VT_DISPATCH && value.pdispVal) {
        DISPPARAMS none = {nullptr, nullptr, 0, 0};
        return value.pdispVal->Invoke(DISPID_VALUE, IID_NULL, 0, DISPATCH_METHOD, params ? params : &none,
                                      result, nullptr, nullptr);
    }
    // These two are made at first reading, and only while empty, so a value assigned by a script
    // is kept. The member takes over the new node's first reference, which VariantClear later
    // gives up.
    if (value.vt == VT_EMPTY && (names_[index] == L"style" || names_[index] == L"options")) {
        PageNode* held = new PageNode(document_ ? document_ : this);
        value.vt = VT_DISPATCH;
        value.pdispVal = held;
    }
    if ((flags & DISPATCH_METHOD) && !(flags & DISPATCH_PROPERTYGET)) return S_OK;  // el.focus() and the like
    return result ? VariantCopy(result, &value) : S_OK;
}

// WindowObject.

namespace {
enum WindowMember : DISPID {
    kDocument = 1, kLocation, kExternal, kSetInterval, kSetTimeout, kClearInterval, kClearTimeout,
    kAlert, kClose, kWindow, kSelf, kOnLoad
};
// Same order as WindowMember, from document as 1 to onload as 12.
const MemberNames kWindowNames({L"document", L"location", L"external", L"setInterval", L"setTimeout",
                                L"clearInterval", L"clearTimeout", L"alert", L"close", L"window", L"self",
                                L"onload"});
constexpr DISPID kFirstForwarded = 1000;
}

WindowObject::WindowObject(HostServices& host, IDispatch* external, PageNode* document, PageNode* location)
    : host_(host), external_(external), document_(document), location_(location) {
    external_->AddRef();
    document_->AddRef();
    location_->AddRef();
    VariantInit(&onload_);
}

WindowObject::~WindowObject() {
    VariantClear(&onload_);
    external_->Release();
    document_->Release();
    location_->Release();
}

STDMETHODIMP WindowObject::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
    if (count == 0) return S_OK;
    // The window's own names win over script functions of the same name.
    if (kWindowNames.Find(names[0], &ids[0])) return S_OK;
    // A function of another script of the page; the engine asking is itself among those
    // asked, and may ask the window again: answer that nested question with no.
    if (looking_) return DISP_E_UNKNOWNNAME;
    looking_ = true;
    Forwarded found = {nullptr, 0};
    bool known = host_.FindScriptGlobal(names[0], &found.globals, &found.id);
    looking_ = false;
    if (!known) return DISP_E_UNKNOWNNAME;
    // Engines ask again at every use of the name: one number per function.
    size_t index = 0;
    // A function is identified by its globals object and its number there together, since two
    // engines may use the same number. Entries are never removed, so the third distinct function
    // keeps 1002.
    while (index < forwarded_.size() && (forwarded_[index].globals != found.globals || forwarded_[index].id != found.id))
        ++index;
    if (index == forwarded_.size()) forwarded_.push_back(found);
    ids[0] = DISPID(kFirstForwarded + index);
    return S_OK;
}

STDMETHODIMP WindowObject::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                  EXCEPINFO* exception, UINT* argumentError) {
    if (result) VariantInit(result);
    if (id >= kFirstForwarded && size_t(id - kFirstForwarded) < forwarded_.size()) {
        // The called function may look up new names and so grow forwarded_, which can move its
        // entries; target must not be used once Invoke has begun running the function.
        const Forwarded& target = forwarded_[size_t(id - kFirstForwarded)];
        return target.globals->Invoke(target.id, IID_NULL, 0, flags, params, result, exception, argumentError);
    }
    std::vector<VARIANT*> args = CallArguments(params);
    switch (id) {
    case kDocument: return ReturnDispatch(result, document_);
    case kLocation: return ReturnDispatch(result, location_);
    case kExternal: return ReturnDispatch(result, external_);
    case kWindow:
    case kSelf: return ReturnDispatch(result, this);
    case kSetInterval:
    case kSetTimeout: {
        if (args.empty()) return DISP_E_PARAMNOTOPTIONAL;
        // A missing delay counts as 0. The two timer functions differ only in the repeat flag.
        long timer = host_.StartTimer(*args[0], DWORD(ArgumentNumber(args, 1, 0)), id == kSetInterval);
        if (result) {
            result->vt = VT_I4;
            result->lVal = timer;
        }
        return S_OK;
    }
    case kClearInterval:
    case kClearTimeout:
        host_.EndTimer(ArgumentNumber(args, 0, 0));
        return S_OK;
    case kAlert:
        host_.Echo(args.empty() ? L"" : VariantText(*args[0]));
        return S_OK;
    case kClose:
        host_.RequestQuit(0);
        return kQuitResult;
    case kOnLoad:
        if (IsPut(flags)) {
            VARIANT* written = PutValue(params);
            if (!written) return DISP_E_PARAMNOTOPTIONAL;
            VariantClear(&onload_);
            // The copy holds its own reference to the handler, which keeps the pointer returned by
            // OnLoad alive until onload is replaced or the window destroyed.
            return VariantCopyInd(&onload_, written);
        }
        return result ? VariantCopy(result, &onload_) : S_OK;
    default:
        return DISP_E_MEMBERNOTFOUND;
    }
}
