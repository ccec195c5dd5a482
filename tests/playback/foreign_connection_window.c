/* Another program's stream connection window: shows a top-level window with the title a
 * connecting stream decoder's window has, sets the event named by its first argument once it
 * is shown, and runs until the event named by its second argument is set.
 * Exit status 0; 1 when the window was sent WM_CLOSE; 2 on wrong use. */
#include <windows.h>

static int closed = 0;

static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CLOSE) {
        closed = 1;
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

int main(int argc, char **argv)
{
    WNDCLASSA windowClass = {0};
    HANDLE shown, quit;
    if (argc != 3)
        return 2;
    windowClass.lpfnWndProc = Proc;
    windowClass.hInstance = GetModuleHandleA(NULL);
    windowClass.lpszClassName = "ForeignConnecting";
    RegisterClassA(&windowClass);
    if (!CreateWindowExA(0, "ForeignConnecting", "MPEG HTTP/Echovane streaming...", WS_OVERLAPPED, 0, 0, 10, 10,
                         NULL, NULL, windowClass.hInstance, NULL))
        return 2;
    shown = OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[1]);
    quit = OpenEventA(SYNCHRONIZE, FALSE, argv[2]);
    if (!shown || !quit)
        return 2;
    SetEvent(shown);
    while (MsgWaitForMultipleObjects(1, &quit, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) {
        MSG message;
        while (PeekMessageA(&message, NULL, 0, 0, PM_REMOVE))
            DispatchMessageA(&message);
    }
    return closed;
}
