// The registered control, created through COM by its ProgID: the type library as
// registered (ids, slots, kinds, parameters), late-bound calls with and without named
// arguments, and what the control reads from its registry entries.
#include <gtest/gtest.h>

#include "tests/control/control_harness.h"

namespace {

// Tests the control as a script or container host meets it: found by ProgID, created by COM and
// driven through IDispatch and the registered type library. SetUp creates the control for each
// test, so these tests need it registered beforehand and fail at once if it is not. The table
// kMembers is the expected interface, one row per vtable slot, and both the name lookups and the
// type library walk are checked against it. The remaining tests make late-bound calls by dispatch
// id and compare the registry-backed answers with the expected values.
class RegisteredControlTest : public ::testing::Test {
protected:
    // Runs after the members are constructed, so OLE is already initialised. The assertions stop
    // the test before its body could use a null dispatch.
    void SetUp() override {
        CLSID classId;
        ASSERT_EQ(S_OK, CLSIDFromProgID(L"TunariX.ITunariActiveX", &classId));
        // Makes sure that the ProgID leads to this class, before another server registered under
        // the name could be created and tested in its place.
        ASSERT_TRUE(IsEqualCLSID(CLSID_ITunariActiveX, classId));
        ASSERT_EQ(S_OK, CoCreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, dispatch.PutVoid()));
    }
    // Looks a member up as a late-bound caller does. A name not found is reported with its text,
    // and the loop that called goes on to the next one.
    DISPID IdOf(const wchar_t* name) {
        DISPID id = DISPID_UNKNOWN;
        // GetIDsOfNames takes pointers to non-const text although it does not write to it, hence
        // the cast here and in the tests below.
        LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
        EXPECT_EQ(S_OK, dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id)) << "name " << name;
        return id;
    }
    // Returns the vtable description of the dual interface. The library yields the dispatch side
    // for the interface's id, which does not describe the vtable slots as an interface of its own.
    ComPtr<ITypeInfo> InterfaceInfo() {
        ComPtr<ITypeLib> library;
        EXPECT_EQ(S_OK, LoadRegTypeLib(LIBID_TunariXLib, 1, 0, LOCALE_NEUTRAL, library.Put()));
        ComPtr<ITypeInfo> dispatchInfo, vtableInfo;
        library->GetTypeInfoOfGuid(IID_ITunariX, dispatchInfo.Put());
        HREFTYPE vtable = 0;
        // Index -1 is the special value that leads from the dispatch side of a dual interface to
        // its TKIND_INTERFACE side.
        dispatchInfo->GetRefTypeOfImplType(-1, &vtable);
        dispatchInfo->GetRefTypeInfo(vtable, vtableInfo.Put());
        return vtableInfo;
    }

    // Declared before dispatch, so the control is released before OLE is uninitialised.
    OleScope ole;
    ComPtr<IDispatch> dispatch;
};

// One expected vtable slot. A property that can be read and written takes two entries with the
// same name and id, told apart by kind.
struct Member {
    const wchar_t* name;
    DISPID id;
    INVOKEKIND kind;
    std::vector<const wchar_t*> parameters; // the put value has no name
};

// Short names that keep the table below readable: method, property read, property write.
const INVOKEKIND M = INVOKE_FUNC, G = INVOKE_PROPERTYGET, P = INVOKE_PROPERTYPUT;
// The outputs shared by the two header-info members, 26 and 35. This must stay above kMembers,
// whose initialiser copies it: within one source file such objects are initialised in the order
// they are defined.
const std::vector<const wchar_t*> kHeaderOuts = {L"is_infos", L"title", L"artist", L"album", L"comment", L"year",
                                                 L"genre", L"bitrate", L"srate", L"stereo", L"vbr"};
// Puts one name in front of a list. The list is taken by value, so kHeaderOuts itself stays as it
// is for the next use.
std::vector<const wchar_t*> With(const wchar_t* first, std::vector<const wchar_t*> rest) {
    rest.insert(rest.begin(), first);
    return rest;
}

// The 40 members in slot order.
const std::vector<Member> kMembers = {
    {L"Initialize", 1, M, {}}, {L"Deinitialize", 2, M, {}}, {L"AppendFileToPlaylist", 3, M, {L"file"}},
    {L"Play", 4, M, {}}, {L"GetFiletypes", 5, M, {L"retFileTypes"}}, {L"Stop", 6, M, {}}, {L"Pause", 7, M, {}},
    {L"Position", 8, G, {L"pVal"}}, {L"Position", 8, P, {nullptr}}, {L"Length", 9, G, {L"pVal"}},
    {L"Volume", 10, G, {L"pVal"}}, {L"Volume", 10, P, {nullptr}}, {L"ClearPlaylist", 11, M, {}},
    {L"PlaylistPos", 12, P, {nullptr}}, {L"PlaylistPos", 12, G, {L"pVal"}}, {L"NextTrack", 13, M, {}},
    {L"PreviousTrack", 14, M, {}}, {L"GetCurrentPlaylistItem", 15, M, {L"filename", L"filetitle"}},
    {L"Shuffle", 16, G, {L"pVal"}}, {L"Shuffle", 16, P, {nullptr}}, {L"Repeat", 17, G, {L"pVal"}},
    {L"Repeat", 17, P, {nullptr}}, {L"Status", 18, G, {L"pVal"}}, {L"GetVersion", 19, M, {L"tunariVer", L"comVer"}},
    {L"Nb_Playlist_Items", 20, G, {L"pVal"}},
    {L"GetPlaylistItem", 21, M, {L"Position", L"filename", L"filetitle", L"Length"}},
    {L"DeletePlaylistItem", 22, M, {L"Position"}}, {L"PlaylistSwapItems", 23, M, {L"item1", L"item2"}},
    {L"PlaylistSort", 24, M, {}}, {L"PlaylistRandomize", 25, M, {}},
    {L"GetPlaylistItemHeaderInfos", 26, M, With(L"Position", kHeaderOuts)}, {L"SavePlaylist", 27, M, {L"file"}},
    {L"GetCurrentFileInfos", 28, M, {L"bitrate", L"srate", L"stereo"}}, {L"GetURLToLaunch", 29, M, {L"url"}},
    {L"SetProxy", 30, M, {L"proxyAdr"}}, {L"SetLaunchURLEXE", 31, M, {L"exe_path"}},
    {L"AppendPLSToPlaylist", 32, M, {L"file"}}, {L"AppendM3UToPlaylist", 33, M, {L"file"}},
    {L"IsStreamPlaying", 34, M, {L"pVal"}}, {L"GetFileHeaderInfos", 35, M, With(L"filename", kHeaderOuts)},
};

TEST_F(RegisteredControlTest, EveryMemberNameMapsToItsDispid) {
    for (const Member& member : kMembers) EXPECT_EQ(member.id, IdOf(member.name));
    EXPECT_EQ(20, IdOf(L"nb_playlist_items")); // names are matched without regard to case
    EXPECT_EQ(12, IdOf(L"PLAYLISTPOS"));
    // Starts at 0, so DISPID_UNKNOWN afterwards shows that the failed lookup wrote its result.
    DISPID id = 0;
    LPOLESTR unknown[] = {const_cast<LPOLESTR>(L"NoSuchMember")};
    EXPECT_EQ(DISP_E_UNKNOWNNAME, dispatch->GetIDsOfNames(IID_NULL, unknown, 1, 0, &id));
    EXPECT_EQ(DISPID_UNKNOWN, id);
}

// In one lookup the first name is the member and the others are its parameters, which get their
// zero-based positions as ids whatever order they are asked in.
TEST_F(RegisteredControlTest, NamedArgumentsMapToTheirParameterPositions) {
    // Position is also the name of a property with id 8. Behind a member name it is looked up
    // among that member's parameters, so it gives 0 here; Length, the fourth parameter, gives 3.
    LPOLESTR names[] = {const_cast<LPOLESTR>(L"GetPlaylistItem"), const_cast<LPOLESTR>(L"Position"),
                        const_cast<LPOLESTR>(L"Length")};
    DISPID ids[3] = {};
    ASSERT_EQ(S_OK, dispatch->GetIDsOfNames(IID_NULL, names, 3, 0, ids));
    EXPECT_EQ(21, ids[0]);
    EXPECT_EQ(0, ids[1]);
    EXPECT_EQ(3, ids[2]);

    // Position comes first and is followed by the eleven names of kHeaderOuts, of which vbr is the
    // last, so its position is 11.
    LPOLESTR header[] = {const_cast<LPOLESTR>(L"GetPlaylistItemHeaderInfos"), const_cast<LPOLESTR>(L"vbr"),
                         const_cast<LPOLESTR>(L"Position")};
    ASSERT_EQ(S_OK, dispatch->GetIDsOfNames(IID_NULL, header, 3, 0, ids));
    EXPECT_EQ(26, ids[0]);
    EXPECT_EQ(11, ids[1]);
    EXPECT_EQ(0, ids[2]);
}

// Appends a file by position, reads it back with each argument named, then writes and reads a
// property, with Invoke called directly as a script engine would.
TEST_F(RegisteredControlTest, LateBoundCallsWithNamedArgumentsReachTheMember) {
    // AppendFileToPlaylist "C:\music\one_two.wav", then GetPlaylistItem(Length:=l, filename:=f, Position:=0).
    VARIANT file;
    V_VT(&file) = VT_BSTR;
    V_BSTR(&file) = SysAllocString(L"C:\\music\\one_two.wav");
    // One argument and no named ones: it fills the first parameter by position.
    DISPPARAMS appendParams = {&file, nullptr, 1, 0};
    ASSERT_EQ(S_OK, dispatch->Invoke(3, IID_NULL, 0, DISPATCH_METHOD, &appendParams, nullptr, nullptr, nullptr));
    // The arguments stay the caller's property through Invoke, so the string is freed here.
    VariantClear(&file);

    Variant length, filename, filetitle;
    VARIANT arguments[4];
    // Output arguments are passed as references to VARIANTs, the form in which untyped script
    // variables arrive. The type library's dispatch converts the results into them.
    V_VT(&arguments[0]) = VT_BYREF | VT_VARIANT;
    V_VARIANTREF(&arguments[0]) = &length;
    V_VT(&arguments[1]) = VT_BYREF | VT_VARIANT;
    V_VARIANTREF(&arguments[1]) = &filename;
    V_VT(&arguments[2]) = VT_BYREF | VT_VARIANT;
    V_VARIANTREF(&arguments[2]) = &filetitle;
    V_VT(&arguments[3]) = VT_I4;
    V_I4(&arguments[3]) = 0;
    // Each entry names the parameter for the argument at the same index: arguments[0] goes to 3,
    // Length, then 1, filename, 2, filetitle, and last 0, Position. Both fours say that there are
    // four arguments and all are named.
    DISPID named[4] = {3, 1, 2, 0};
    DISPPARAMS params = {arguments, named, 4, 4};
    ASSERT_EQ(S_OK, dispatch->Invoke(21, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr));
    EXPECT_EQ(L"C:\\music\\one_two.wav", filename.Text());
    EXPECT_EQ(VT_I4, V_VT(&length.Get()));

    // PlaylistPos written late-bound, then read back.
    VARIANT position;
    V_VT(&position) = VT_I4;
    V_I4(&position) = 0;
    // A property write must pass its value as a named argument with this special id. Without the
    // name the dispatch would not recognise it as the value to set.
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS putParams = {&position, &put, 1, 1};
    ASSERT_EQ(S_OK, dispatch->Invoke(12, IID_NULL, 0, DISPATCH_PROPERTYPUT, &putParams, nullptr, nullptr, nullptr));
    // Read and write share id 12, so the flag passed to Invoke decides which of the two slots
    // runs.
    Variant read;
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    ASSERT_EQ(S_OK, dispatch->Invoke(12, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &read, nullptr, nullptr));
    EXPECT_EQ(VT_I4, V_VT(&read.Get()));
    EXPECT_EQ(0, V_I4(&read.Get()));
    ComPtr<ITunariX> control;
    dispatch->QueryInterface(IID_ITunariX, control.PutVoid());
    // Takes the appended file out again, so that it is not left in the playlist for the tests that
    // follow.
    control->ClearPlaylist();
}

// Tries too many arguments on a method, a property write and a property read, since each reaches
// Invoke with different flags or naming. For the method the playlist count before and after shows
// that nothing was appended.
TEST_F(RegisteredControlTest, MoreArgumentsThanAMemberTakesAreRefusedAndTheMemberDoesNotRun) {
    Variant count;
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    ASSERT_EQ(S_OK, dispatch->Invoke(20, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &count, nullptr, nullptr));
    LONG before = V_I4(&count.Get());

    // Positional arguments are stored last first, so two[1] is the file name and two[0] the
    // surplus second argument.
    VARIANT two[2];
    V_VT(&two[0]) = VT_BSTR;
    V_BSTR(&two[0]) = SysAllocString(L"second");
    V_VT(&two[1]) = VT_BSTR;
    V_BSTR(&two[1]) = SysAllocString(L"C:\\music\\first.wav");
    DISPPARAMS appendParams = {two, nullptr, 2, 0};
    EXPECT_EQ(DISP_E_BADPARAMCOUNT,
              dispatch->Invoke(3, IID_NULL, 0, DISPATCH_METHOD, &appendParams, nullptr, nullptr, nullptr));
    VariantClear(&two[0]);
    VariantClear(&two[1]);
    Variant after;
    ASSERT_EQ(S_OK, dispatch->Invoke(20, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &after, nullptr, nullptr));
    EXPECT_EQ(before, V_I4(&after.Get()));

    // A property write with an index it does not take, the value named as usual.
    VARIANT values[2];
    V_VT(&values[0]) = VT_I4;
    V_I4(&values[0]) = 50;
    V_VT(&values[1]) = VT_I4;
    V_I4(&values[1]) = 1;
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS putParams = {values, &put, 2, 1};
    EXPECT_EQ(DISP_E_BADPARAMCOUNT,
              dispatch->Invoke(10, IID_NULL, 0, DISPATCH_PROPERTYPUT, &putParams, nullptr, nullptr, nullptr));
    // A read asked the way script engines ask (method or property) with an argument.
    DISPPARAMS oneIndex = {values, nullptr, 1, 0};
    Variant read;
    EXPECT_EQ(DISP_E_BADPARAMCOUNT, dispatch->Invoke(18, IID_NULL, 0, DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                                                     &oneIndex, &read, nullptr, nullptr));
    // As many as it takes, all of them named, still reaches the member.
    DISPPARAMS putOne = {values, &put, 1, 1};
    EXPECT_EQ(S_OK, dispatch->Invoke(10, IID_NULL, 0, DISPATCH_PROPERTYPUT, &putOne, nullptr, nullptr, nullptr));
}

// The scripting reference says S_FALSE reaches early-bound callers only: the type library's
// dispatch answers a late-bound call with S_OK.
TEST_F(RegisteredControlTest, SFalseReachesEarlyBoundCallersOnly) {
    ComPtr<ITunariX> control;
    ASSERT_EQ(S_OK, dispatch->QueryInterface(IID_ITunariX, control.PutVoid()));
    // Used for both calls and freed once at the end: the VARIANT below only borrows the string, so
    // it must not be cleared as well.
    BSTR name = SysAllocString(L"C:\\never\\written.txt");
    // Called through the vtable, the method's own HRESULT comes back unchanged. The Invoke below
    // runs the same method with the same name, and its success code is replaced by S_OK.
    EXPECT_EQ(S_FALSE, control->SavePlaylist(name));
    VARIANT argument;
    V_VT(&argument) = VT_BSTR;
    V_BSTR(&argument) = name;
    DISPPARAMS params = {&argument, nullptr, 1, 0};
    EXPECT_EQ(S_OK, dispatch->Invoke(27, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr));
    SysFreeString(name);
}

// Walks the vtable side of the interface function by function against kMembers. Order matters
// here: early-bound callers call by slot, so a moved member would make them call the wrong one.
TEST_F(RegisteredControlTest, TypeLibraryDeclaresSlotsKindsAndParametersInOrder) {
    ComPtr<ITypeInfo> info = InterfaceInfo();
    ASSERT_TRUE(info);
    TYPEATTR* attributes = nullptr;
    info->GetTypeAttr(&attributes);
    EXPECT_EQ(TKIND_INTERFACE, attributes->typekind);
    // An assertion, because the loop below takes an index into kMembers as a function index and
    // needs both lists to be equally long.
    ASSERT_EQ(kMembers.size(), attributes->cFuncs);
    info->ReleaseTypeAttr(attributes);
    for (UINT index = 0; index < kMembers.size(); ++index) {
        FUNCDESC* function = nullptr;
        ASSERT_EQ(S_OK, info->GetFuncDesc(index, &function));
        const Member& member = kMembers[index];
        EXPECT_EQ(member.id, function->memid) << "slot " << index + 1;
        EXPECT_EQ(member.kind, function->invkind) << "slot " << index + 1;
        // The seven slots before the first member are the three of IUnknown and the four of
        // IDispatch. Initialize, at index 0, therefore has offset 7 * 8 = 56 in a 64-bit build and
        // 28 in a 32-bit one.
        EXPECT_EQ(static_cast<SHORT>((7 + index) * sizeof(void*)), function->oVft) << "slot " << index + 1;
        EXPECT_EQ(VT_HRESULT, function->elemdescFunc.tdesc.vt);
        ASSERT_EQ(member.parameters.size(), static_cast<size_t>(function->cParams)) << "slot " << index + 1;
        // Room for 16 names is enough: the longest member has twelve parameters, which makes 13
        // names with its own.
        BSTR names[16] = {};
        UINT count = 0;
        info->GetNames(function->memid, names, 16, &count);
        if (member.kind == M) { // a property's names are those of its first slot
            // GetNames puts the member's own name first, hence the extra one in the count and the
            // parameter + 1 in the comparison.
            ASSERT_EQ(member.parameters.size() + 1, count) << member.name;
            for (size_t parameter = 0; parameter < member.parameters.size(); ++parameter) {
                EXPECT_STREQ(member.parameters[parameter], names[parameter + 1]) << member.name;
            }
        }
        // Each name is a separate string that the caller must free.
        for (UINT name = 0; name < count; ++name) SysFreeString(names[name]);
        if (member.id == 22) {
            EXPECT_EQ(VT_INT, function->lprgelemdescParam[0].tdesc.vt); // int, where all others are long
        }
        if (member.id == 21) {
            // GetPlaylistItem stands for the direction flags: its first parameter, Position, is
            // input and its fourth, Length, is output.
            EXPECT_EQ(VT_I4, function->lprgelemdescParam[0].tdesc.vt);
            EXPECT_EQ(PARAMFLAG_FIN, function->lprgelemdescParam[0].paramdesc.wParamFlags);
            EXPECT_EQ(PARAMFLAG_FOUT, function->lprgelemdescParam[3].paramdesc.wParamFlags);
        }
        info->ReleaseFuncDesc(function);
    }
}

// Looks at the raw registry key first and then loads the library by its id, so that the entry and
// the file it leads to are both checked.
TEST_F(RegisteredControlTest, LibraryIsRegisteredUnderItsDeclaredId) {
    HKEY key = nullptr;
    // The id is written out as text instead of being built from LIBID_TunariXLib, so a change of
    // the constant alone would not go unnoticed.
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CLASSES_ROOT, "TypeLib\\{5B0D3A21-6C7E-4F19-B2A4-1D93E7C05A61}\\1.0",
                                           0, KEY_READ, &key));
    char help[64] = {};
    LONG size = sizeof help;
    // Reads the key's unnamed value, which holds the library's display name. size gives the room
    // in bytes and comes back as the length used.
    RegQueryValueA(key, nullptr, help, &size);
    EXPECT_STREQ("TunariX 1.0 Type Library", help);
    RegCloseKey(key);

    ComPtr<ITypeLib> library;
    ASSERT_EQ(S_OK, LoadRegTypeLib(LIBID_TunariXLib, 1, 0, LOCALE_NEUTRAL, library.Put()));
    TLIBATTR* attributes = nullptr;
    library->GetLibAttr(&attributes);
    EXPECT_TRUE(IsEqualGUID(LIBID_TunariXLib, attributes->guid));
    EXPECT_EQ(sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32, attributes->syskind) << "the system kind of the bitness built";
    library->ReleaseTLibAttr(attributes);
}

// Finds the event interface the way a host does, from the control's class information, and then
// checks the type information that IDispatch itself gives out.
TEST_F(RegisteredControlTest, ClassInfoHasTheEventInterfaceAsDefaultSource) {
    ComPtr<IProvideClassInfo> provider;
    ASSERT_EQ(S_OK, dispatch->QueryInterface(IID_IProvideClassInfo, provider.PutVoid()));
    ComPtr<ITypeInfo> coclass;
    ASSERT_EQ(S_OK, provider->GetClassInfo(coclass.Put()));
    TYPEATTR* attributes = nullptr;
    coclass->GetTypeAttr(&attributes);
    EXPECT_EQ(TKIND_COCLASS, attributes->typekind);
    EXPECT_TRUE(IsEqualGUID(CLSID_ITunariActiveX, attributes->guid));
    // Copied out because attributes may not be used once it has been released.
    UINT implemented = attributes->cImplTypes;
    coclass->ReleaseTypeAttr(attributes);
    bool foundSource = false;
    for (UINT index = 0; index < implemented; ++index) {
        INT flags = 0;
        coclass->GetImplTypeFlags(index, &flags);
        // The flags must be exactly default and source together. Interfaces the class implements
        // lack the source flag and are passed over.
        if (flags != (IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE)) continue;
        HREFTYPE reference = 0;
        ComPtr<ITypeInfo> source;
        // The entry is only a reference to a type; it has to be resolved to type information
        // before its id can be compared.
        coclass->GetRefTypeOfImplType(index, &reference);
        coclass->GetRefTypeInfo(reference, source.Put());
        TYPEATTR* sourceAttributes = nullptr;
        source->GetTypeAttr(&sourceAttributes);
        EXPECT_TRUE(IsEqualGUID(DIID__ITunariXEvents, sourceAttributes->guid));
        EXPECT_EQ(TKIND_DISPATCH, sourceAttributes->typekind);
        source->ReleaseTypeAttr(sourceAttributes);
        foundSource = true;
    }
    // Needed because the checks in the loop run only on a matching entry: without one the loop
    // would end with no failure at all.
    EXPECT_TRUE(foundSource);

    UINT count = 0;
    // The answer is 1 when an object offers type information for its dispatch interface and 0 when
    // it does not.
    dispatch->GetTypeInfoCount(&count);
    EXPECT_EQ(1u, count);
    ComPtr<ITypeInfo> own;
    ASSERT_EQ(S_OK, dispatch->GetTypeInfo(0, 0, own.Put()));
    TYPEATTR* ownAttributes = nullptr;
    own->GetTypeAttr(&ownAttributes);
    EXPECT_TRUE(IsEqualGUID(IID_ITunariX, ownAttributes->guid));
    EXPECT_EQ(TKIND_DISPATCH, ownAttributes->typekind); // the dual interface's dispatch side
    own->ReleaseTypeAttr(ownAttributes);
}

// These answers depend on the entries made at registration, which is why they are tested here and
// not on the DLL copy loaded by path.
TEST_F(RegisteredControlTest, MiscStatusUserTypeAndVerbsComeFromTheRegistry) {
    ComPtr<IOleObject> object;
    ASSERT_EQ(S_OK, dispatch->QueryInterface(IID_IOleObject, object.PutVoid()));
    DWORD status = 0;
    ASSERT_EQ(S_OK, object->GetMiscStatus(DVASPECT_CONTENT, &status));
    EXPECT_EQ(132497u, status);
    LPOLESTR userType = nullptr;
    ASSERT_EQ(S_OK, object->GetUserType(USERCLASSTYPE_FULL, &userType));
    EXPECT_STREQ(L"ITunariActiveX Class", userType);
    // GetUserType allocates the text with the COM task allocator, and the caller frees it.
    CoTaskMemFree(userType);
    ComPtr<IEnumOLEVERB> verbs;
    // Without verbs the call must fail and also leave the pointer empty, as the next line checks,
    // so that a host has nothing to enumerate or release.
    EXPECT_TRUE(FAILED(object->EnumVerbs(verbs.Put()))); // no verbs are registered
    EXPECT_FALSE(verbs);
}

} // namespace
