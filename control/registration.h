// Self-registration: the registry table of the class, written and removed with direct
// registry calls, and the type library stored in the module.
#pragma once

#include <windows.h>

// Writes the table top to bottom; the first error ends it and is returned.
HRESULT WriteRegistryTable(const char* modulePath);
// Removes the table bottom to top; keys missing or still holding foreign subkeys stay, and
// so do the program ids, which both registry views share, while the control of the other
// bitness is registered.
void RemoveRegistryTable();
HRESULT RegisterModuleTypeLib(const char* modulePath);
void UnregisterModuleTypeLib(const char* modulePath);
