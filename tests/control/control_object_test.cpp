// The server and the control object without the registry: the DLL copy is loaded by full
// path and asked for its class object directly.
#include <gtest/gtest.h>

#include <cstring>
#include <new>

#include "tests/control/control_harness.h"

namespace {

// Tests the control's class object, identity, persistence, connection points and lifetime through
// the DLL's own exports, with no registry entry needed. The fixture brings OLE up and gives each
// test its own installation folder; a test then gets a control from install, queries it for the
// interface it needs and checks results, reference counts and the events its sinks recorded.
// CanUnloadNow serves as the leak check: it turns S_OK once nothing that counts on the module is
// left. The engine is shared by the controls of one loaded DLL, so a test that initialises it also
// deinitialises it before the module can go.
class ControlObjectTest : public ::testing::Test {
protected:
    // Declared before install, so it is constructed first and destroyed last: the DLL copy is let
    // go while OLE is still initialised on this thread.
    OleScope ole;
    ControlInstall install;
};

// An outer object that aggregates the control and counts what reaches it.
class OuterObject final : public IUnknown {
public:
    // Answers IUnknown with itself, which makes this object the identity of the whole aggregate,
    // and passes other interfaces on to the inner object. Each call is counted first, so a test
    // can see whether a query on the control arrived here.
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        ++queries;
        if (IsEqualIID(iid, IID_IUnknown)) {
            *out = this;
            AddRef();
            return S_OK;
        }
        // inner is null until CreateInstance has filled it in, so a query before that finds no
        // interface.
        return inner ? inner->QueryInterface(iid, out) : E_NOINTERFACE;
    }
    // Counts without ever deleting: the object lives on the test's stack, and the number is there
    // only to be compared.
    STDMETHODIMP_(ULONG) AddRef() override { return ++references; }
    STDMETHODIMP_(ULONG) Release() override { return --references; }

    // The control's own IUnknown, the one that does not delegate. It is a raw pointer holding one
    // reference, which the test must release by hand.
    IUnknown* inner = nullptr;
    // Starts at 1 for the test itself, as a newly created COM object would.
    ULONG references = 1;
    int queries = 0;
};

// Two requests must give the same factory pointer. The failing requests check both the error code
// and what happens to the out pointer, including a null one.
TEST_F(ControlObjectTest, ClassObjectIsSharedAndServesOnlyItsClass) {
    ComPtr<IClassFactory> first = install.Factory();
    ComPtr<IClassFactory> second = install.Factory();
    EXPECT_EQ(first.Get(), second.Get());

    ComPtr<IUnknown> unknown;
    EXPECT_EQ(S_OK, install.GetClassObject(CLSID_ITunariActiveX, IID_IUnknown, unknown.PutVoid()));
    ComPtr<IUnknown> other;
    EXPECT_EQ(E_NOINTERFACE, install.GetClassObject(CLSID_ITunariActiveX, IID_IDispatch, other.PutVoid()));
    // A value other than null, so that the check below proves the failing call cleared the pointer
    // rather than left it alone.
    void* out = reinterpret_cast<void*>(1);
    // An interface id stands where the class id belongs: a valid GUID, but not a class this DLL
    // serves.
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, install.GetClassObject(IID_ITunariX, IID_IClassFactory, &out));
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ(E_POINTER, install.GetClassObject(CLSID_ITunariActiveX, IID_IClassFactory, nullptr));
    EXPECT_EQ(E_POINTER, first->CreateInstance(nullptr, IID_ITunariX, nullptr));
}

// Follows the aggregation contract from creation to release: what the outer object may ask for,
// where counts and queries go, and who finally destroys the control.
TEST_F(ControlObjectTest, AggregationNeedsIUnknownAndDelegatesToTheOuterObject) {
    OuterObject outer;
    void* out = reinterpret_cast<void*>(1);
    // An aggregated object can hand out only its non-delegating IUnknown at creation. With any
    // other interface the outer object would get a pointer that delegates back to itself and no
    // way to control the inner one.
    EXPECT_EQ(CLASS_E_NOAGGREGATION, install.Factory()->CreateInstance(&outer, IID_ITunariX, &out));
    EXPECT_EQ(nullptr, out);

    // Written straight into outer.inner, so from here on outer forwards queries for other
    // interfaces to the control.
    ASSERT_EQ(S_OK, install.Factory()->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&outer.inner)));
    ComPtr<ITunariX> control;
    ASSERT_EQ(S_OK, outer.inner->QueryInterface(IID_ITunariX, control.PutVoid()));
    // Taken after control is held, so the reference behind that pointer is already in the baseline
    // and the next AddRef must show as exactly one more.
    ULONG outerBefore = outer.references;
    control->AddRef();
    EXPECT_EQ(outerBefore + 1, outer.references); // counting goes to the outer object
    control->Release();

    int queriesBefore = outer.queries;
    ComPtr<IUnknown> identity;
    // The call goes from the control to OuterObject::QueryInterface, which answers IID_IUnknown
    // with itself: one more query counted, and the outer object's address comes back.
    control->QueryInterface(IID_IUnknown, identity.PutVoid());
    EXPECT_EQ(static_cast<IUnknown*>(&outer), identity.Get()); // queries too
    EXPECT_EQ(queriesBefore + 1, outer.queries);
    identity.Reset();

    ComPtr<IUnknown> innerAgain;
    // Asked on the inner IUnknown directly, the same question is answered by the control itself
    // and does not pass through the outer object.
    ASSERT_EQ(S_OK, outer.inner->QueryInterface(IID_IUnknown, innerAgain.PutVoid()));
    EXPECT_EQ(outer.inner, innerAgain.Get()); // the inner IUnknown is its own
    innerAgain.Reset();
    // Must come before the release of inner. This pointer's count is kept by the outer object, so
    // it does not keep the control alive, and releasing it after the control was destroyed would
    // call into freed memory.
    control.Reset();
    EXPECT_EQ(S_FALSE, install.CanUnloadNow());
    // Gives back the last reference to the control itself; the module's answer changing from
    // S_FALSE to S_OK shows that the control was destroyed.
    outer.inner->Release();
    EXPECT_EQ(S_OK, install.CanUnloadNow());
}

// Takes the reasons for staying loaded one at a time, returning to S_OK between the object part
// and the lock part, so that a failure points at the count that went wrong.
TEST_F(ControlObjectTest, CanUnloadOnlyWithoutObjectsEnumeratorsAndServerLocks) {
    EXPECT_EQ(S_OK, install.CanUnloadNow());
    ComPtr<IClassFactory> factory = install.Factory();
    EXPECT_EQ(S_OK, install.CanUnloadNow()); // the class object does not count
    {
        ComPtr<ITunariX> control = install.CreateControl();
        EXPECT_EQ(S_FALSE, install.CanUnloadNow());
        ComPtr<IConnectionPointContainer> container;
        control->QueryInterface(IID_IConnectionPointContainer, container.PutVoid());
        ComPtr<IEnumConnectionPoints> points;
        ASSERT_EQ(S_OK, container->EnumConnectionPoints(points.Put()));
        // Container and control both go before the next check, leaving the enumerator as the only
        // pointer still held from this block.
        container.Reset();
        control.Reset();
        EXPECT_EQ(S_FALSE, install.CanUnloadNow()); // the enumerator holds the module
    }
    EXPECT_EQ(S_OK, install.CanUnloadNow());
    // A server lock keeps the module loaded with no object alive, and needs its matching FALSE to
    // end.
    factory->LockServer(TRUE);
    EXPECT_EQ(S_FALSE, install.CanUnloadNow());
    factory->LockServer(FALSE);
    EXPECT_EQ(S_OK, install.CanUnloadNow());
}

// Checks the accepted interfaces, then the identity, then a few interfaces that must be refused
// with a cleared pointer.
TEST_F(ControlObjectTest, InterfaceTableAnswersItsTwentyEntriesAndNothingElse) {
    ComPtr<ITunariX> control = install.CreateControl();
    const IID* table[] = {&IID_ITunariX, &IID_IDispatch, &IID_IViewObjectEx, &IID_IViewObject2, &IID_IViewObject,
                          &IID_IOleInPlaceObjectWindowless, &IID_IOleInPlaceObject, &IID_IOleWindow,
                          &IID_IOleInPlaceActiveObject, &IID_IOleControl, &IID_IOleObject, &IID_IPersistStreamInit,
                          &IID_IPersist, &IID_IConnectionPointContainer, &IID_ISpecifyPropertyPages,
                          &IID_IQuickActivate, &IID_IPersistStorage, &IID_IDataObject, &IID_IProvideClassInfo,
                          &IID_IProvideClassInfo2};
    for (const IID* iid : table) {
        // Declared inside the loop, so each interface found is released before the next is asked
        // for.
        ComPtr<IUnknown> found;
        EXPECT_EQ(S_OK, control->QueryInterface(*iid, found.PutVoid())) << "entry " << (iid - *table);
    }
    ComPtr<IUnknown> identity, dispatch;
    control->QueryInterface(IID_IUnknown, identity.PutVoid());
    control->QueryInterface(IID_IDispatch, dispatch.PutVoid());
    // COM identity means that IUnknown queries give one fixed pointer. Here it is also the address
    // of the ITunariX and IDispatch interfaces, as the dual interface derives from both.
    EXPECT_EQ(static_cast<IUnknown*>(control.Get()), identity.Get());
    EXPECT_EQ(static_cast<IUnknown*>(control.Get()), dispatch.Get());

    for (const IID* missing : {&IID_IPersistPropertyBag, &IID_IOleCache, &IID_IRunnableObject, &IID_IClassFactory}) {
        void* out = reinterpret_cast<void*>(1);
        EXPECT_EQ(E_NOINTERFACE, control->QueryInterface(*missing, &out));
        EXPECT_EQ(nullptr, out);
    }
}

// Saves into a growing memory stream and returns exactly what was written, with the length taken
// from Stat. The TRUE passed to Save asks the object to clear its dirty flag as well.
std::string SavedBytes(IPersistStreamInit* persist) {
    ComPtr<IStream> stream;
    CreateStreamOnHGlobal(nullptr, TRUE, stream.Put());
    EXPECT_EQ(S_OK, persist->Save(stream.Get(), TRUE));
    STATSTG stat = {};
    stream->Stat(&stat, STATFLAG_NONAME);
    std::string bytes(static_cast<size_t>(stat.cbSize.QuadPart), '\0');
    LARGE_INTEGER start = {};
    // Saving leaves the stream's position behind the written bytes; without the rewind the read
    // would start at the end and get nothing.
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    stream->Read(&bytes[0], static_cast<ULONG>(bytes.size()), nullptr);
    return bytes;
}

// The reverse of SavedBytes: a memory stream holding the given bytes, rewound so that Load reads
// from the first one. The stream frees its memory with its last reference.
ComPtr<IStream> StreamOf(const std::string& bytes) {
    ComPtr<IStream> stream;
    CreateStreamOnHGlobal(nullptr, TRUE, stream.Put());
    stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr);
    LARGE_INTEGER start = {};
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    return stream;
}

// The saved form is a four-byte number that is compared on loading, then width and height, four
// bytes each with the low byte first.
TEST_F(ControlObjectTest, PersistsItsExtentInTwelveBytes) {
    ComPtr<ITunariX> control = install.CreateControl();
    ComPtr<IPersistStreamInit> persist;
    ComPtr<IOleObject> ole;
    control->QueryInterface(IID_IPersistStreamInit, persist.PutVoid());
    control->QueryInterface(IID_IOleObject, ole.PutVoid());

    // The length 12 is passed explicitly because the bytes contain zeros, at the first of which a
    // plain C string would end.
    EXPECT_EQ(std::string("\x00\x03\x00\x00\xC8\x13\x00\x00\xC8\x13\x00\x00", 12), SavedBytes(persist.Get()));
    EXPECT_EQ(S_FALSE, persist->IsDirty());
    // 1000 is 0x3E8 and 2000 is 0x7D0, so they are saved as E8 03 00 00 and D0 07 00 00. Setting
    // the extent leaves IsDirty at S_FALSE.
    SIZEL size = {1000, 2000};
    EXPECT_EQ(S_OK, ole->SetExtent(DVASPECT_CONTENT, &size));
    EXPECT_EQ(S_FALSE, persist->IsDirty());
    EXPECT_EQ(std::string("\x00\x03\x00\x00\xE8\x03\x00\x00\xD0\x07\x00\x00", 12), SavedBytes(persist.Get()));

    // The leading number is 0x301 here, above the 0x300 the control writes, and the load is
    // refused. With 0x200 below, the load succeeds and the extent bytes 10 and 20 arrive as 16 and
    // 32.
    const std::string newer("\x01\x03\x00\x00\x10\x00\x00\x00\x20\x00\x00\x00", 12);
    EXPECT_EQ(E_FAIL, persist->Load(StreamOf(newer).Get()));
    const std::string older("\x00\x02\x00\x00\x10\x00\x00\x00\x20\x00\x00\x00", 12);
    EXPECT_EQ(S_OK, persist->Load(StreamOf(older).Get()));
    SIZEL loaded = {};
    ole->GetExtent(DVASPECT_CONTENT, &loaded);
    EXPECT_EQ(16, loaded.cx);
    EXPECT_EQ(32, loaded.cy);
    // A stream cut short is an error, not an extent made of bytes nobody wrote.
    EXPECT_TRUE(FAILED(persist->Load(StreamOf(std::string("\x00\x03\x00\x00\x10\x00", 6)).Get())));

    ULARGE_INTEGER sizeMax;
    EXPECT_EQ(E_NOTIMPL, persist->GetSizeMax(&sizeMax));
    CLSID classId;
    persist->GetClassID(&classId);
    EXPECT_TRUE(IsEqualCLSID(CLSID_ITunariActiveX, classId));
}

// The storage form must match the stream form byte for byte, in a stream named Contents. The file
// behind the storage is temporary and deleted on release.
TEST_F(ControlObjectTest, StorageKeepsTheSameBytesInContents) {
    ComPtr<ITunariX> control = install.CreateControl();
    ComPtr<IPersistStorage> persist;
    control->QueryInterface(IID_IPersistStorage, persist.PutVoid());
    ComPtr<IStorage> storage;
    ASSERT_EQ(S_OK, StgCreateDocfile(nullptr, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_DELETEONRELEASE,
                                     0, storage.Put()));
    ASSERT_EQ(S_OK, persist->Save(storage.Get(), TRUE));
    ComPtr<IStream> contents;
    // The exclusive open also shows that Save has closed its own stream: a stream still open in
    // this storage could not be opened a second time.
    ASSERT_EQ(S_OK, storage->OpenStream(L"Contents", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, contents.Put()));
    // Larger than the twelve bytes expected, so a read count of 12 shows that the stream holds
    // nothing more.
    char bytes[16] = {};
    ULONG read = 0;
    contents->Read(bytes, sizeof bytes, &read);
    EXPECT_EQ(12u, read);
    EXPECT_EQ(0, std::memcmp(bytes, "\x00\x03\x00\x00\xC8\x13\x00\x00\xC8\x13\x00\x00", 12));
    // Closed before Load, which has to open the same exclusive stream itself.
    contents.Reset();
    EXPECT_EQ(S_OK, persist->Load(storage.Get()));
    EXPECT_EQ(S_FALSE, persist->IsDirty());
}

TEST_F(ControlObjectTest, ConnectionPointsEnumerateInMapOrder) {
    ComPtr<ITunariX> control = install.CreateControl();
    ComPtr<IConnectionPointContainer> container;
    control->QueryInterface(IID_IConnectionPointContainer, container.PutVoid());
    ComPtr<IEnumConnectionPoints> points;
    ASSERT_EQ(S_OK, container->EnumConnectionPoints(points.Put()));
    IConnectionPoint* found[3] = {};
    ULONG fetched = 0;
    // Asks for one more than there are: the enumerator hands over the two it has, reports 2 and
    // returns S_FALSE for the short count.
    EXPECT_EQ(S_FALSE, points->Next(3, found, &fetched));
    ASSERT_EQ(2u, fetched);
    IID first, second;
    found[0]->GetConnectionInterface(&first);
    found[1]->GetConnectionInterface(&second);
    EXPECT_TRUE(IsEqualIID(IID_IPropertyNotifySink, first));
    EXPECT_TRUE(IsEqualIID(DIID__ITunariXEvents, second));
    ComPtr<IConnectionPointContainer> back;
    found[1]->GetConnectionPointContainer(back.Put());
    EXPECT_EQ(container.Get(), back.Get());
    // Next gave each pointer with a reference of its own, and this plain array releases nothing by
    // itself.
    found[0]->Release();
    found[1]->Release();

    ComPtr<IConnectionPoint> none;
    EXPECT_EQ(CONNECT_E_NOCONNECTION, container->FindConnectionPoint(IID_IDispatch, none.Put()));
}

// With a, b and c connected, removing a empties the first slot. The later sink d goes there and
// not to the end, and slots are called in order, so the journal reads d, b, c.
TEST_F(ControlObjectTest, NewSinkTakesTheFirstEmptySlotAndHearsFirst) {
    std::vector<std::string> journal;
    // The sinks are declared after the journal they write to and before the control that holds
    // references to them, so destruction runs in the order that needs: control, sinks, journal.
    RecordingSink a(&journal, "a"), b(&journal, "b"), c(&journal, "c"), d(&journal, "d");
    ComPtr<ITunariX> control = install.CreateControl();
    DWORD cookieA = ConnectEvents(control.Get(), &a);
    ConnectEvents(control.Get(), &b);
    ConnectEvents(control.Get(), &c);
    // The cookie is the low 32 bits of the sink's IDispatch pointer, not a running number.
    EXPECT_EQ(static_cast<DWORD>(reinterpret_cast<UINT_PTR>(static_cast<IDispatch*>(&a))), cookieA);
    DisconnectEvents(control.Get(), cookieA);
    EXPECT_EQ(0u, a.References());
    // Disconnecting a second time with the same cookie must fail, as the slot no longer holds that
    // sink. The lambda also releases its two interface pointers before the test goes on.
    EXPECT_EQ(CONNECT_E_NOCONNECTION, [&] {
        ComPtr<IConnectionPointContainer> container;
        ComPtr<IConnectionPoint> point;
        control->QueryInterface(IID_IConnectionPointContainer, container.PutVoid());
        container->FindConnectionPoint(DIID__ITunariXEvents, point.Put());
        return point->Unadvise(cookieA);
    }());
    ConnectEvents(control.Get(), &d);

    ASSERT_EQ(S_OK, control->Initialize()); // fires code 1 on the calling control
    EXPECT_EQ((std::vector<std::string>{"d:1(1)", "b:1(1)", "c:1(1)"}), journal);
    control->Deinitialize();
}

#ifdef _WIN64
// A cookie holds the low half of a 64-bit sink pointer: a second sink 4 GB above the first
// would get the first one's cookie, so it is refused, and the first stays the one connected.
TEST_F(ControlObjectTest, ASinkThatWouldShareAnotherSinksCookieIsRefused) {
    // Two addresses 2^32 apart differ only above bit 31, so cutting them to a 32-bit cookie gives
    // the same number.
    const SIZE_T apart = SIZE_T(1) << 32;
    // Reserves a little over 4 GB of address space without memory behind it; only the pages for
    // the two sinks are committed below.
    char* region = static_cast<char*>(VirtualAlloc(nullptr, apart + 65536, MEM_RESERVE, PAGE_NOACCESS));
    ASSERT_NE(region, nullptr);
    void* low = VirtualAlloc(region, sizeof(RecordingSink), MEM_COMMIT, PAGE_READWRITE);
    void* high = VirtualAlloc(region + apart, sizeof(RecordingSink), MEM_COMMIT, PAGE_READWRITE);
    ASSERT_TRUE(low && high);
    std::vector<std::string> journal;
    auto* first = new (low) RecordingSink(&journal, "first");
    auto* second = new (high) RecordingSink(&journal, "second");
    {
        ComPtr<ITunariX> control = install.CreateControl();
        ComPtr<IConnectionPointContainer> container;
        ComPtr<IConnectionPoint> point;
        control->QueryInterface(IID_IConnectionPointContainer, container.PutVoid());
        container->FindConnectionPoint(DIID__ITunariXEvents, point.Put());
        // secondCookie starts at 1, so the zero expected later shows that the refused Advise wrote
        // it.
        DWORD firstCookie = 0, secondCookie = 1;
        ASSERT_EQ(S_OK, point->Advise(static_cast<IDispatch*>(first), &firstCookie));
        EXPECT_EQ(CONNECT_E_ADVISELIMIT, point->Advise(static_cast<IDispatch*>(second), &secondCookie));
        EXPECT_EQ(0u, secondCookie);
        // The refused sink must not be kept: references taken while it was examined have been
        // given back.
        EXPECT_EQ(0u, second->References());

        ASSERT_EQ(S_OK, control->Initialize());
        EXPECT_EQ((std::vector<std::string>{"first:1(1)"}), journal);
        control->Deinitialize();
        EXPECT_EQ(S_OK, point->Unadvise(firstCookie));
        EXPECT_EQ(0u, first->References());
    }
    // Objects built by placement new need their destructors called by hand, after the control in
    // the block above is gone and before the memory under them is released.
    first->~RecordingSink();
    second->~RecordingSink();
    // MEM_RELEASE takes the base of the reservation and a size of 0, and frees the whole region
    // with both committed parts.
    VirtualFree(region, 0, MEM_RELEASE);
}
#endif

// Disconnecting a leaves an empty slot ahead of b, so the enumerator has to skip it: asked for two
// connections, it returns one, with b's cookie.
TEST_F(ControlObjectTest, EnumConnectionsListsConnectedSinks) {
    RecordingSink a, b;
    ComPtr<ITunariX> control = install.CreateControl();
    DWORD cookieA = ConnectEvents(control.Get(), &a);
    DWORD cookieB = ConnectEvents(control.Get(), &b);
    DisconnectEvents(control.Get(), cookieA);
    ComPtr<IConnectionPointContainer> container;
    ComPtr<IConnectionPoint> point;
    control->QueryInterface(IID_IConnectionPointContainer, container.PutVoid());
    container->FindConnectionPoint(DIID__ITunariXEvents, point.Put());
    ComPtr<IEnumConnections> connections;
    ASSERT_EQ(S_OK, point->EnumConnections(connections.Put()));
    CONNECTDATA data[2] = {};
    ULONG fetched = 0;
    connections->Next(2, data, &fetched);
    ASSERT_EQ(1u, fetched);
    EXPECT_EQ(cookieB, data[0].dwCookie);
    // The enumerator adds a reference to each sink it returns, which the caller gives back.
    data[0].pUnk->Release();

    // A sink without the event interface cannot connect.
    ComPtr<IStream> notASink;
    // A memory stream serves as a real COM object that lacks the event interface, so Advise fails
    // on its query and not on a bad pointer.
    CreateStreamOnHGlobal(nullptr, TRUE, notASink.Put());
    DWORD cookie = 1;
    EXPECT_EQ(CONNECT_E_CANNOTCONNECT, point->Advise(notASink.Get(), &cookie));
    EXPECT_EQ(0u, cookie);
}

// Events are frozen and not thawed again, yet the sink still hears 1 from Initialize and 2 from
// the change of playlist position.
TEST_F(ControlObjectTest, FreezeEventsDoesNotHoldBackEngineEvents) {
    RecordingSink sink;
    ComPtr<ITunariX> control = install.CreateControl();
    ConnectEvents(control.Get(), &sink);
    ComPtr<IOleControl> oleControl;
    control->QueryInterface(IID_IOleControl, oleControl.PutVoid());
    EXPECT_EQ(S_OK, oleControl->FreezeEvents(TRUE));
    control->Initialize();
    control->put_PlaylistPos(0);
    EXPECT_EQ((std::vector<LONG>{1, 2}), sink.MsgEvents());
    control->Deinitialize();
}

// The control that calls Initialize becomes the one the engine's events are fired on. Once it is
// released, its sinks are let go and later events reach nobody, even with another control
// connected.
TEST_F(ControlObjectTest, ReleasedEventSourceIsForgottenAndTheEngineKeepsRunning) {
    RecordingSink first, second;
    ComPtr<ITunariX> source = install.CreateControl();
    ConnectEvents(source.Get(), &first);
    source->Initialize();
    source->AppendFileToPlaylist(Bstr(L"C:\\music\\a.wav"));
    source.Reset();
    EXPECT_EQ(0u, first.References());

    ComPtr<ITunariX> other = install.CreateControl();
    ConnectEvents(other.Get(), &second);
    EXPECT_EQ(S_OK, other->put_PlaylistPos(0)); // fired on the forgotten source: nowhere
    LONG count = 0;
    other->get_Nb_Playlist_Items(&count);
    // The item was appended through the released control and is counted through the other one, so
    // both work on the same engine.
    EXPECT_EQ(1, count); // the engine was not stopped or cleared
    EXPECT_TRUE(second.Heard().empty());
    EXPECT_EQ(S_FALSE, install.CanUnloadNow()); // the initialised engine holds the module
    // Any control can stop the engine, not just the one that started it; without this the module
    // would stay in use.
    other->Deinitialize();
    other.Reset();
    EXPECT_EQ(S_OK, install.CanUnloadNow());
}

// Called for each window of the thread. LPARAM carries the address of the caller's bool, and TRUE
// keeps the enumeration going.
BOOL CALLBACK NoteHiddenWindow(HWND window, LPARAM found) {
    char name[64] = {};
    GetClassNameA(window, name, sizeof name);
    if (lstrcmpA(name, "TunariCOM Hidden Window") == 0) *reinterpret_cast<bool*>(found) = true;
    return TRUE;
}

// Other test programs run beside this one, so only this thread's windows count.
bool ThreadHasHiddenWindow() {
    bool found = false;
    EnumThreadWindows(GetCurrentThreadId(), NoteHiddenWindow, reinterpret_cast<LPARAM>(&found));
    return found;
}

// The second round loads the DLL afresh through CreateControl, so it would show anything the first
// round left behind on the thread.
TEST_F(ControlObjectTest, UnloadedAndLoadedAgainTheEngineStartsOverCleanly) {
    for (int round = 0; round < 2; ++round) {
        RecordingSink sink;
        ComPtr<ITunariX> control = install.CreateControl();
        ConnectEvents(control.Get(), &sink);
        ASSERT_EQ(S_OK, control->Initialize());
        control->AppendFileToPlaylist(Bstr(L"C:\\music\\a.wav"));
        control->Deinitialize();
        // The control's code lies in the DLL, so its last Release must run before Unload.
        control.Reset();
        EXPECT_EQ((std::vector<LONG>{1}), sink.MsgEvents()) << "round " << round;
        // An assertion, so that the test stops here rather than unload a module that still has
        // objects alive.
        ASSERT_EQ(S_OK, install.CanUnloadNow());
        install.Unload(); // nothing may be left pointing into the unloaded module
        EXPECT_FALSE(ThreadHasHiddenWindow());
    }
}

TEST_F(ControlObjectTest, ClassInfoNamesTheEventInterfaceAsDefaultSource) {
    ComPtr<ITunariX> control = install.CreateControl();
    ComPtr<IProvideClassInfo2> info;
    control->QueryInterface(IID_IProvideClassInfo2, info.PutVoid());
    GUID guid;
    EXPECT_EQ(S_OK, info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &guid));
    EXPECT_TRUE(IsEqualGUID(DIID__ITunariXEvents, guid));
    // guid still holds the event interface's id from the call before, so finding GUID_NULL shows
    // that the failing call overwrote it.
    EXPECT_EQ(E_FAIL, info->GetGUID(2, &guid));
    EXPECT_TRUE(IsEqualGUID(GUID_NULL, guid));

    ComPtr<IViewObjectEx> view;
    control->QueryInterface(IID_IViewObjectEx, view.PutVoid());
    DWORD status = 0;
    view->GetViewStatus(&status);
    EXPECT_EQ(3u, status);
    ComPtr<ISpecifyPropertyPages> pages;
    control->QueryInterface(IID_ISpecifyPropertyPages, pages.PutVoid());
    // Starts at 5, so that the zero read afterwards must have been written by GetPages.
    CAUUID list = {5, nullptr};
    EXPECT_EQ(S_OK, pages->GetPages(&list));
    EXPECT_EQ(0u, list.cElems);
}

} // namespace
