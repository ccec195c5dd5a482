// A stand-in for the control's own file: the tests copy it into a temporary installation
// and make it the module instance, so that moduleFolder is that folder.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
