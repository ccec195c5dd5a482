/* Holds a wine session's desktop until it is ended. Wine starts the desktop process for the
   first program that opens a window, and that process keeps the program's error output open
   until the desktop has gone unused for a moment, which never happens while tests run side
   by side: the test that started it would seem to run until then. Started detached before
   the tests, this program is that first one, and the desktop stays up for all of them.
   Usage: desktop_holder.exe READY_FILE   (created once the desktop is up) */
#include <windows.h>

int main(int argc, char **argv)
{
    if (argc != 2) return 2;
    if (!CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, NULL, NULL, NULL, NULL)) return 1;
    HANDLE ready = CreateFileA(argv[1], GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (ready == INVALID_HANDLE_VALUE) return 1;
    CloseHandle(ready);
    MSG message;
    while (GetMessageA(&message, NULL, 0, 0) > 0) DispatchMessageA(&message);
    return 0;
}
