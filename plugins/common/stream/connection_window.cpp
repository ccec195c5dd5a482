/*
 * Runs a hidden window on a thread of its own and turns a WM_CLOSE sent to it into one callback.
 * Open() starts the thread and waits until the window exists or has failed; Close() posts a
 * private message to the thread, waits for it to end and resets the handles. The window finds its
 * object through its user data, and clearing that is what silences the callback.
 */
#include "plugins/common/stream/connection_window.h"

#include <process.h>

namespace {

const char kClassName[] = "TunariX IN_MPEG connection";
const char kTitle[] = "MPEG HTTP/Echovane streaming...";
// Posted by Close(): remove the window without ending the connection.
const UINT kRemove = WM_APP + 1;

HINSTANCE ThisModule() {
    HMODULE module = nullptr;
    // Any address inside this module identifies it; the reference count stays as it was, so
    // nothing has to be released.
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       kClassName, &module);
    return module;
}

} // namespace

bool ConnectionWindow::Open(OnClose onClose, void* context) {
    Close();
    onClose_ = onClose;
    context_ = context;
    ready_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!ready_) return false;
    uintptr_t thread = _beginthreadex(nullptr, 0, Entry, this, 0, nullptr);
    thread_ = reinterpret_cast<HANDLE>(thread);
    if (thread_) {
        // The thread's handle is waited on too, so a thread that ends without signalling cannot
        // hang the caller.
        HANDLE both[2] = {ready_, thread_};
        WaitForMultipleObjects(2, both, FALSE, INFINITE);
    }
    return window_ != nullptr;
}

void ConnectionWindow::Close() {
    if (thread_) {
        // Posted to the thread, not the window, because after a WM_CLOSE the window is gone while
        // the loop still runs. The wait below means onClose must not call Close(): it would wait
        // for its own thread.
        PostThreadMessageA(GetThreadId(thread_), kRemove, 0, 0);
        WaitForSingleObject(thread_, INFINITE);
        CloseHandle(thread_);
    }
    if (ready_) CloseHandle(ready_);
    thread_ = nullptr;
    ready_ = nullptr;
    window_ = nullptr;
}

unsigned __stdcall ConnectionWindow::Entry(void* context) {
    ConnectionWindow* self = static_cast<ConnectionWindow*>(context);
    HINSTANCE instance = ThisModule();
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = Procedure;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kClassName;
    RegisterClassA(&windowClass);
    // The message queue exists before Open() returns, so Close() can always reach it.
    MSG message;
    PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE);
    HWND window = CreateWindowExA(0, kClassName, kTitle, WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                                  instance, nullptr);
    if (window) SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    self->window_ = window;
    SetEvent(self->ready_);
    if (!window) {
        UnregisterClassA(kClassName, instance);
        return 0;
    }
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        // Thread messages carry no window, which tells this one from a message addressed to the
        // window.
        if (message.message == kRemove && message.hwnd == nullptr) {
            if (IsWindow(window)) {
                SetWindowLongPtrA(window, GWLP_USERDATA, 0);
                DestroyWindow(window);
            }
            break;
        }
        DispatchMessageA(&message);
    }
    // The class names a procedure of this module, which may be unloaded before the next one.
    UnregisterClassA(kClassName, instance);
    return 0;
}

LRESULT CALLBACK ConnectionWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) {
        auto* self = reinterpret_cast<ConnectionWindow*>(GetWindowLongPtrA(window, GWLP_USERDATA));
        // Cleared before the callback, so a second WM_CLOSE, even one arriving during it, finds no
        // object.
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        if (self && self->onClose_) self->onClose_(self->context_);
        DestroyWindow(window);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}
