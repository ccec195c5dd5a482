// The window a decoder shows while it connects to a stream: top-level, titled
// "MPEG HTTP/Echovane streaming...", owned by a thread of its own so that it answers while
// the connecting thread waits. The host ends a connection attempt by sending it WM_CLOSE.
#pragma once

#include <windows.h>

class ConnectionWindow {
public:
    using OnClose = void (*)(void* context);

    ConnectionWindow() = default;
    ~ConnectionWindow() { Close(); }
    ConnectionWindow(const ConnectionWindow&) = delete;
    ConnectionWindow& operator=(const ConnectionWindow&) = delete;

    // Shows the window; WM_CLOSE to it calls onClose(context) on the window's thread, once.
    // False when the window cannot be made.
    bool Open(OnClose onClose, void* context);
    // Removes the window (without calling onClose) and ends its thread.
    void Close();

private:
    static unsigned __stdcall Entry(void* self);
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    OnClose onClose_ = nullptr;
    void* context_ = nullptr;
    HANDLE thread_ = nullptr;
    HANDLE ready_ = nullptr;
    HWND window_ = nullptr;
};
