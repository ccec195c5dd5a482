// The registered control in containers: a C++ container that connects its event sink
// through IConnectionPointContainer or IQuickActivate, and wine's ATL container window
// ("AtlAxWin"), which creates the control from its ProgID and activates it in place.
#include <gtest/gtest.h>

#include "tests/control/control_harness.h"

namespace {

class ContainerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The class is looked up by its CLSID, so the DLL must be registered before these tests
        // run. A failed ASSERT here stops the test body from running, so the tests can use
        // dispatch without checking it.
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_ITunariActiveX, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                         dispatch.PutVoid()));
    }
    // Calls a member the way a script does: the name is turned into a DISPID at run time, then
    // invoked. A null value means no argument, otherwise the VARIANT is the single argument. A
    // failed lookup is returned as it is, and results and exception details are not collected.
    HRESULT CallByName(const wchar_t* name, WORD flags = DISPATCH_METHOD, VARIANT* value = nullptr) {
        DISPID id = DISPID_UNKNOWN;
        LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
        HRESULT hr = dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
        if (FAILED(hr)) return hr;
        // IDispatch expects the new value of a property as an argument named DISPID_PROPERTYPUT. A
        // put of PlaylistPos therefore passes one argument and one name, while a plain call of
        // Initialize passes none of either.
        DISPID put = DISPID_PROPERTYPUT;
        DISPPARAMS params = {value, flags == DISPATCH_PROPERTYPUT ? &put : nullptr, value ? 1u : 0u,
                             flags == DISPATCH_PROPERTYPUT ? 1u : 0u};
        return dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, nullptr, nullptr, nullptr);
    }

    // Members are destroyed in reverse order, so ole has to stand before dispatch: the control is
    // released while OLE is still initialised.
    OleScope ole;
    ComPtr<IDispatch> dispatch;
};

TEST_F(ContainerTest, SinkConnectedThroughTheContainerHearsLateBoundCallsUntilUnadvised) {
    RecordingSink sink;
    DWORD cookie = ConnectEvents(dispatch.Get(), &sink);
    ASSERT_EQ(S_OK, CallByName(L"Initialize"));
    VARIANT position;
    V_VT(&position) = VT_I4;
    V_I4(&position) = 0;
    ASSERT_EQ(S_OK, CallByName(L"PlaylistPos", DISPATCH_PROPERTYPUT, &position));
    // Initialize gives the event with code 1 and the put of PlaylistPos the one with code 2, both
    // through event 1 and in call order.
    EXPECT_EQ((std::vector<HeardEvent>{{1, {1}}, {1, {2}}}), sink.Heard());

    DisconnectEvents(dispatch.Get(), cookie);
    // The same put once more, now without a connection: the count must stay at two, and zero
    // references show that the connection point gave back the one it held.
    CallByName(L"PlaylistPos", DISPATCH_PROPERTYPUT, &position);
    EXPECT_EQ(2u, sink.Heard().size());
    EXPECT_EQ(0u, sink.References());
    EXPECT_EQ(S_OK, CallByName(L"Deinitialize"));
}

TEST_F(ContainerTest, QuickActivationConnectsTheEventSinkAndReportsStatus) {
    RecordingSink sink;
    ComPtr<IQuickActivate> quick;
    ASSERT_EQ(S_OK, dispatch->QueryInterface(IID_IQuickActivate, quick.PutVoid()));
    QACONTAINER container = {};
    container.cbSize = sizeof container;
    container.pUnkEventSink = &sink;
    QACONTROL control = {};
    control.cbSize = sizeof control;
    ASSERT_EQ(S_OK, quick->QuickActivate(&container, &control));
    // The cookie is the sink's IDispatch pointer cut to 32 bits. The cast through UINT_PTR makes
    // the narrowing explicit where pointers are wider than a DWORD.
    EXPECT_EQ(static_cast<DWORD>(reinterpret_cast<UINT_PTR>(static_cast<IDispatch*>(&sink))), control.dwEventCookie);
    EXPECT_EQ(132497u, control.dwMiscStatus);
    EXPECT_EQ(3u, control.dwViewStatus);
    CallByName(L"Initialize");
    // No separate Advise was made, so hearing code 1 proves that QuickActivate itself connected
    // pUnkEventSink.
    EXPECT_EQ((std::vector<LONG>{1}), sink.MsgEvents());
    CallByName(L"Deinitialize");
    // The sink is a local of this test, but the control lives on in the fixture until after the
    // body. Disconnecting here keeps the control from holding a pointer to a sink that is gone.
    DisconnectEvents(dispatch.Get(), control.dwEventCookie);
}

// wine's atl.dll, with the entry points declared here.
struct AtlHost {
    using InitFunction = BOOL(WINAPI*)();
    using GetControlFunction = HRESULT(WINAPI*)(HWND, IUnknown**);
    // The initialisers run in the order of declaration, so module must stay above the two pointers
    // that are looked up in it.
    HMODULE module = LoadLibraryA("atl.dll");
    // The step through void (*)() keeps the compiler from warning about a cast between unrelated
    // function types.
    InitFunction init = reinterpret_cast<InitFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(module, "AtlAxWinInit")));
    GetControlFunction getControl = reinterpret_cast<GetControlFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(module, "AtlAxGetControl")));
    ~AtlHost() { FreeLibrary(module); }
};

TEST_F(ContainerTest, AtlContainerWindowHostsTheControlInPlace) {
    // Gives up the fixture's own control, which would otherwise keep DllCanUnloadNow at S_FALSE at
    // the end of the test.
    dispatch.Reset();
    // Declared ahead of the interface pointers, so atl.dll is freed only after they are gone, also
    // when an ASSERT leaves the test early.
    AtlHost atl;
    ASSERT_TRUE(atl.init && atl.getControl) << "atl.dll without AtlAxWinInit/AtlAxGetControl";
    // This registers the "AtlAxWin" window class; without it the creation of the host window below
    // would fail.
    ASSERT_TRUE(atl.init());
    HWND frame = CreateWindowExA(0, "STATIC", "frame", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr,
                                 nullptr, nullptr);
    ASSERT_NE(nullptr, frame);
    HWND host = CreateWindowExA(0, "AtlAxWin", "TunariX.ITunariActiveX", WS_CHILD | WS_VISIBLE, 0, 0, 200, 100,
                                frame, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, host);
    ComPtr<IUnknown> hosted;
    ASSERT_EQ(S_OK, atl.getControl(host, hosted.Put()));
    ComPtr<ITunariX> control;
    ASSERT_EQ(S_OK, hosted->QueryInterface(IID_ITunariX, control.PutVoid()));
    // Starts at -1, so that the 0 expected below must have been written by the control.
    LONG count = -1;
    EXPECT_EQ(S_OK, control->get_Nb_Playlist_Items(&count));
    EXPECT_EQ(0, count);

    ComPtr<IOleObject> object;
    hosted->QueryInterface(IID_IOleObject, object.PutVoid());
    ComPtr<IOleClientSite> site;
    EXPECT_EQ(S_OK, object->GetClientSite(site.Put()));
    EXPECT_TRUE(site); // the container set its site

    // wine's container offers windowless activation, which the control takes: it then has no
    // window and draws where the container placed it.
    ComPtr<IOleInPlaceObject> inPlace;
    hosted->QueryInterface(IID_IOleInPlaceObject, inPlace.PutVoid());
    HWND own = nullptr;
    EXPECT_EQ(E_FAIL, inPlace->GetWindow(&own));
    ComPtr<IViewObject> view;
    hosted->QueryInterface(IID_IViewObject, view.PutVoid());
    HDC dc = CreateCompatibleDC(nullptr);
    // The memory DC has only its default one-pixel bitmap, so this checks that drawing succeeds
    // and not what it draws.
    EXPECT_EQ(S_OK, view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, dc, nullptr, nullptr, nullptr, 0));
    DeleteDC(dc);
    // Each of these pointers holds a reference to the control or its site. They go before the host
    // window, so that the container's own release is the last one and the unload check below can
    // succeed.
    view.Reset();
    site.Reset();
    object.Reset();
    inPlace.Reset();
    control.Reset();
    hosted.Reset();
    DestroyWindow(host);
    DestroyWindow(frame);

    using CanUnload = HRESULT(WINAPI*)();
    // GetModuleHandle adds no reference, so there is nothing to free, and it finds the DLL only
    // while it is still loaded.
    HMODULE module = GetModuleHandleA("TunariX.DLL");
    ASSERT_NE(nullptr, module);
    auto canUnload = reinterpret_cast<CanUnload>(reinterpret_cast<void (*)()>(GetProcAddress(module, "DllCanUnloadNow")));
    EXPECT_EQ(S_OK, canUnload()); // the container released the control
}

// A container site that offers only windowed in-place activation, in a parent window.
class WindowedSite final : public IOleClientSite, public IOleInPlaceSite {
public:
    explicit WindowedSite(HWND parent) : parent_(parent) {}

    // IUnknown is a base of both interfaces, so it has to be answered through the same one each
    // time to keep the object's COM identity. Requests for the windowless site interfaces end in
    // E_NOINTERFACE, which leaves the control only activation with a window.
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IOleClientSite)) {
            *out = static_cast<IOleClientSite*>(this);
        } else if (IsEqualIID(iid, IID_IOleInPlaceSite) || IsEqualIID(iid, IID_IOleWindow)) {
            *out = static_cast<IOleInPlaceSite*>(this);
        } else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    // The count never destroys the object, because the site lives on the test's stack.
    STDMETHODIMP_(ULONG) AddRef() override { return ++references; }
    STDMETHODIMP_(ULONG) Release() override { return --references; }

    STDMETHODIMP SaveObject() override { return S_OK; }
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker** moniker) override {
        *moniker = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP GetContainer(IOleContainer** container) override {
        *container = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP ShowObject() override { return S_OK; }
    STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
    STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }

    STDMETHODIMP GetWindow(HWND* window) override {
        *window = parent_;
        return S_OK;
    }
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP CanInPlaceActivate() override { return S_OK; }
    STDMETHODIMP OnInPlaceActivate() override {
        ++activations;
        return S_OK;
    }
    STDMETHODIMP OnUIActivate() override { return S_OK; }
    // Offers no frame or document window and places the control at (10, 20) to (210, 120) in the
    // parent, that is 200 by 100. The clip equals the position, so nothing is cut off. The test
    // measures the created window against these numbers.
    STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, LPRECT position,
                                  LPRECT clip, LPOLEINPLACEFRAMEINFO) override {
        *frame = nullptr;
        *document = nullptr;
        *position = {10, 20, 210, 120};
        *clip = *position;
        return S_OK;
    }
    STDMETHODIMP Scroll(SIZE) override { return E_NOTIMPL; }
    STDMETHODIMP OnUIDeactivate(BOOL) override { return S_OK; }
    STDMETHODIMP OnInPlaceDeactivate() override {
        ++deactivations;
        return S_OK;
    }
    STDMETHODIMP DiscardUndoState() override { return S_OK; }
    STDMETHODIMP DeactivateAndUndo() override { return S_OK; }
    STDMETHODIMP OnPosRectChange(LPCRECT) override { return S_OK; }

    // Starts at zero, not one, so it counts just what others hold and must be back at zero once
    // the control has let go of the site.
    ULONG references = 0;
    int activations = 0;
    int deactivations = 0;

private:
    // Not owned: the test creates this window and destroys it.
    HWND parent_;
};

TEST_F(ContainerTest, WindowedActivationGivesAChildWindowWithTheMessageTable) {
    HWND parent = CreateWindowExA(0, "STATIC", "parent", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(nullptr, parent);
    WindowedSite site(parent);
    ComPtr<IOleObject> object;
    dispatch->QueryInterface(IID_IOleObject, object.PutVoid());
    ASSERT_EQ(S_OK, object->SetClientSite(&site));
    // Activation completes within the call, so the site has been notified and the window exists
    // when it returns.
    ASSERT_EQ(S_OK, object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, &site, 0, parent, nullptr));
    EXPECT_EQ(1, site.activations);

    ComPtr<IOleInPlaceObject> inPlace;
    dispatch->QueryInterface(IID_IOleInPlaceObject, inPlace.PutVoid());
    HWND own = nullptr;
    ASSERT_EQ(S_OK, inPlace->GetWindow(&own));
    EXPECT_EQ(parent, GetParent(own));
    RECT placed;
    GetWindowRect(own, &placed);
    // GetWindowRect gives screen coordinates. Mapping the RECT as two points into the parent makes
    // them comparable with the site's position: left 10 and width 210 - 10 = 200.
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&placed), 2);
    EXPECT_EQ(10, placed.left);
    EXPECT_EQ(200, placed.right - placed.left);

    // Reflected notifications get the default handling of the original message.
    HDC dc = GetDC(own);
    // Adding 0x2000 to the message turns it into its reflected form, which a container sends back
    // to the control that caused it. The DC must stay valid until both calls are done.
    LRESULT reflected = SendMessageA(own, 0x2000 + WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                     reinterpret_cast<LPARAM>(own));
    // The same number given straight to the system's default procedure yields 0, so the nonzero
    // answer above must come from the control's own translation.
    LRESULT plain = DefWindowProcA(own, 0x2000 + WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                   reinterpret_cast<LPARAM>(own));
    ReleaseDC(own, dc);
    EXPECT_NE(0, reflected);
    EXPECT_EQ(0, plain);
    // RDW_UPDATENOW has the paint message handled before the call returns, so no message loop is
    // needed.
    RedrawWindow(own, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW); // painted by the draw routine

    RECT smaller = {0, 0, 50, 40};
    // The rectangle serves as position and clip. Here placed is reused for the client area, whose
    // left edge is 0, so its right edge is the width, 50.
    inPlace->SetObjectRects(&smaller, &smaller);
    GetClientRect(own, &placed);
    EXPECT_EQ(50, placed.right);
    EXPECT_EQ(S_OK, inPlace->InPlaceDeactivate());
    EXPECT_FALSE(IsWindow(own));
    EXPECT_EQ(1, site.deactivations);
    object->Close(OLECLOSE_NOSAVE);
    // The fixture's dispatch keeps the control alive beyond this body, so the site must be taken
    // away by hand before the local site object ends.
    object->SetClientSite(nullptr);
    object.Reset();
    inPlace.Reset();
    EXPECT_EQ(0u, site.references);
    DestroyWindow(parent);
}

} // namespace
