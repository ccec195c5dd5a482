/*
 * Provides the child window of a control that is activated with one. CreateControlWindow passes
 * the ControlState as the creation parameter, and the window procedure keeps it in the window's
 * user data to find it again for later messages. DestroyControlWindow cuts that link before it
 * destroys the window, so the teardown messages no longer reach the state and get default
 * handling.
 */
#include "control/control_window.h"

#include "control/draw.h"
#include "core/engine_state.h"

namespace {

const char kWindowClass[] = "TunariX Control Window";
constexpr UINT kReflectBase = 0x2000; // OCM__BASE

bool IsReflectedNotification(UINT message) {
    // The message number is unsigned, so without this test the subtraction below would wrap for
    // smaller values.
    if (message < kReflectBase) return false;
    switch (message - kReflectBase) {
    case WM_COMMAND: case WM_NOTIFY: case WM_PARENTNOTIFY: case WM_DRAWITEM: case WM_MEASUREITEM:
    case WM_COMPAREITEM: case WM_DELETEITEM: case WM_VKEYTOITEM: case WM_CHARTOITEM: case WM_HSCROLL:
    case WM_VSCROLL: case WM_CTLCOLORMSGBOX: case WM_CTLCOLOREDIT: case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN: case WM_CTLCOLORDLG: case WM_CTLCOLORSCROLLBAR: case WM_CTLCOLORSTATIC:
        return true;
    default:
        return false;
    }
}

// Without a client site, or with one that lacks IOleControlSite, the query fails and nobody is
// told.
void TellSiteAboutFocus(ControlState& state, BOOL gotFocus) {
    ComPtr<IOleControlSite> site;
    if (SUCCEEDED(state.clientSite.QueryTo(IID_IOleControlSite, site))) site->OnFocus(gotFocus);
}

// The control base's handlers; false lets the message go on to the default procedure.
bool HandleControlMessage(ControlState& state, HWND window, UINT message, LRESULT& result) {
    switch (message) {
    case WM_PAINT: {
        // BeginPaint also validates the update region; without it Windows would keep sending
        // WM_PAINT.
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        RECT bounds;
        GetClientRect(window, &bounds);
        DrawControl(dc, bounds);
        EndPaint(window, &paint);
        result = 0;
        return true;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        TellSiteAboutFocus(state, message == WM_SETFOCUS);
        return false;
    case WM_MOUSEACTIVATE:
        // The result is ignored, and returning false leaves the answer to the mouse activation to
        // the default procedure.
        if (state.activateOnClick) state.activateOnClick(state);
        return false;
    default:
        return false;
    }
}

LRESULT CALLBACK ControlWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Messages that arrive before WM_NCCREATE find null user data and go straight to the default
    // procedure.
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* state = reinterpret_cast<ControlState*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    LRESULT result = 0;
    if (state && HandleControlMessage(*state, window, message, result)) return result;
    // A WM_COMMAND (0x0111) reflected by the parent arrives as 0x2111; taking off the base gives
    // the default procedure 0x0111 again.
    if (IsReflectedNotification(message)) return DefWindowProcA(window, message - kReflectBase, wParam, lParam);
    return DefWindowProcA(window, message, wParam, lParam);
}

void RegisterControlWindowClass() {
    WNDCLASSA windowClass = {};
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = ControlWindowProc;
    windowClass.hInstance = gModuleInstance;
    windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    windowClass.lpszClassName = kWindowClass;
    RegisterClassA(&windowClass); // fails harmlessly when already registered
}

} // namespace

HWND CreateControlWindow(ControlState& state, HWND parent, const RECT& position,
                         HRESULT (*activateOnClick)(ControlState& state)) {
    RegisterControlWindowClass();
    // Set before the window is created, since messages already reach the procedure while
    // CreateWindowExA runs.
    state.activateOnClick = activateOnClick;
    state.window = CreateWindowExA(0, kWindowClass, "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                                   position.left, position.top, position.right - position.left,
                                   position.bottom - position.top, parent, nullptr, gModuleInstance, &state);
    return state.window;
}

void DestroyControlWindow(ControlState& state) {
    if (!state.window) return;
    HWND window = state.window;
    // Cleared first, so a repeated call, or one made while the window is being destroyed, returns
    // at once.
    state.window = nullptr;
    SetWindowLongPtrA(window, GWLP_USERDATA, 0);
    DestroyWindow(window);
}

void UnregisterControlWindowClass() { UnregisterClassA(kWindowClass, gModuleInstance); }
