/*
 * Installs a delay-load hook that loads the requested library from the system folder by full path.
 */
#include "plugins/common/delay_load.h"

#include <windows.h>
#include <delayimp.h>

#include <cstring>

namespace tunari_plugin {
namespace {

FARPROC WINAPI LoadDelayedFromSystemFolder(unsigned notice, PDelayLoadInfo load)
{
    // The hook is called at several stages; null leaves a stage to its default handling.
    if (notice != dliNotePreLoadLibrary || !load || !load->szDll)
        return nullptr;
    char path[MAX_PATH];
    const UINT folderLength = GetSystemDirectoryA(path, MAX_PATH);
    const size_t nameLength = std::strlen(load->szDll);
    // The 1 is the backslash, and >= keeps room for the final NUL.
    if (folderLength == 0 || folderLength + 1 + nameLength >= MAX_PATH)
        return nullptr;
    path[folderLength] = '\\';
    std::memcpy(path + folderLength + 1, load->szDll, nameLength + 1);
    return reinterpret_cast<FARPROC>(LoadLibraryExA(path, nullptr, 0));
}

} // namespace

void LoadDelayedLibrariesFromSystemFolder() { __pfnDliNotifyHook2 = LoadDelayedFromSystemFolder; }

} // namespace tunari_plugin
