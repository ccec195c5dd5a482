// Stand-in for the platform header in the native sanitizer build. It declares only the few
// types and calls that the plain engine files use, each behaving as the platform documents
// it for the way those files call it; a call outside that (an unknown flag, a block the
// memory functions never handed out) aborts, so the stand-in never quietly differs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

#define WINAPI

typedef int BOOL;
typedef unsigned int UINT;
typedef std::uint32_t DWORD;
typedef std::size_t SIZE_T;
typedef std::uintptr_t UINT_PTR;
typedef void* HANDLE;
typedef HANDLE HGLOBAL;
typedef struct HWND__* HWND;
typedef struct HINSTANCE__* HINSTANCE;

// Global memory, fixed blocks only.
#define GMEM_FIXED 0x0000u
#define GMEM_MOVEABLE 0x0002u
#define GMEM_ZEROINIT 0x0040u

// A block of bytes (GMEM_FIXED, optionally GMEM_ZEROINIT); without GMEM_ZEROINIT its bytes
// are filled with a pattern, not zeroes. Blocks above 1 GiB are refused: a 32-bit process
// shares its 2 GiB of address space with code, stacks and DLLs, so it cannot get one.
HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes);
// Flags without GMEM_MOVEABLE resize the block where it lies or fail with null: here a block
// can shrink, and grow back up to the size it was allocated with, never beyond (the bytes
// given up are poisoned for the address sanitizer). With GMEM_MOVEABLE it always moves.
HGLOBAL WINAPI GlobalReAlloc(HGLOBAL block, SIZE_T bytes, UINT flags);
// Null on success.
HGLOBAL WINAPI GlobalFree(HGLOBAL block);

// Text in a single-byte code page: the character after current, or current itself at the
// terminating NUL.
char* WINAPI CharNextA(const char* current);

// A critical section is a lock its owning thread may take again.
struct CRITICAL_SECTION {
    std::recursive_mutex lock;
};
void WINAPI InitializeCriticalSection(CRITICAL_SECTION* section);
void WINAPI EnterCriticalSection(CRITICAL_SECTION* section);
void WINAPI LeaveCriticalSection(CRITICAL_SECTION* section);
