#include <windows.h>

#include <sanitizer/asan_interface.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

namespace {

constexpr SIZE_T kLargestBlock = SIZE_T{1} << 30;
constexpr unsigned char kFreshByte = 0xA5; // what an unzeroed block holds at first

struct Block {
    SIZE_T size;     // what the caller may use now
    SIZE_T reserved; // what was allocated; in-place growth stops here
};

std::mutex& BlocksLock() {
    static std::mutex lock;
    return lock;
}

// Blocks by disguised address: the leak checker must not count this table as a reference,
// so a block the caller lost is still reported as leaked.
using BlockKey = std::uintptr_t;
BlockKey KeyOf(const void* block) {
    return reinterpret_cast<std::uintptr_t>(block) ^ ~std::uintptr_t{0};
}

std::map<BlockKey, Block>& Blocks() {
    static auto* blocks = new std::map<BlockKey, Block>; // outlives every static destructor
    return *blocks;
}

[[noreturn]] void Misuse(const char* call, const void* block, UINT flags) {
    std::fprintf(stderr, "platform stand-in: %s(%p, flags 0x%x) is outside what it models\n", call,
                 block, flags);
    std::abort();
}

void* Reserve(SIZE_T bytes, bool zeroed) {
    void* block = std::malloc(bytes ? bytes : 1);
    if (!block) return nullptr;
    std::memset(block, zeroed ? 0 : kFreshByte, bytes);
    return block;
}

} // namespace

HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes) {
    if (flags & ~GMEM_ZEROINIT) Misuse("GlobalAlloc", nullptr, flags);
    if (bytes > kLargestBlock) return nullptr;
    void* block = Reserve(bytes, flags & GMEM_ZEROINIT);
    if (!block) return nullptr;
    std::lock_guard<std::mutex> hold(BlocksLock());
    Blocks()[KeyOf(block)] = Block{bytes, bytes};
    return block;
}

HGLOBAL WINAPI GlobalReAlloc(HGLOBAL block, SIZE_T bytes, UINT flags) {
    if (flags & ~(GMEM_MOVEABLE | GMEM_ZEROINIT)) Misuse("GlobalReAlloc", block, flags);
    std::lock_guard<std::mutex> hold(BlocksLock());
    auto found = Blocks().find(KeyOf(block));
    if (found == Blocks().end()) Misuse("GlobalReAlloc", block, flags);
    Block& held = found->second;
    if (bytes > kLargestBlock) return nullptr;
    auto* bytesAt = static_cast<unsigned char*>(block);

    if (!(flags & GMEM_MOVEABLE)) {
        if (bytes > held.reserved) return nullptr; // it would have to move
        __asan_unpoison_memory_region(bytesAt, held.reserved);
        if (bytes > held.size) std::memset(bytesAt + held.size, (flags & GMEM_ZEROINIT) ? 0 : kFreshByte, bytes - held.size);
        __asan_poison_memory_region(bytesAt + bytes, held.reserved - bytes);
        held.size = bytes;
        return block;
    }

    // Moving every time lets the address sanitizer catch any use of the old address.
    void* moved = Reserve(bytes, flags & GMEM_ZEROINIT);
    if (!moved) return nullptr;
    std::memcpy(moved, block, bytes < held.size ? bytes : held.size);
    __asan_unpoison_memory_region(block, held.reserved);
    std::free(block);
    Blocks().erase(found);
    Blocks()[KeyOf(moved)] = Block{bytes, bytes};
    return moved;
}

HGLOBAL WINAPI GlobalFree(HGLOBAL block) {
    if (!block) return nullptr;
    std::lock_guard<std::mutex> hold(BlocksLock());
    auto found = Blocks().find(KeyOf(block));
    if (found == Blocks().end()) Misuse("GlobalFree", block, 0);
    __asan_unpoison_memory_region(block, found->second.reserved);
    std::free(block);
    Blocks().erase(found);
    return nullptr;
}

char* WINAPI CharNextA(const char* current) {
    return const_cast<char*>(*current ? current + 1 : current);
}

void WINAPI InitializeCriticalSection(CRITICAL_SECTION*) {}

void WINAPI EnterCriticalSection(CRITICAL_SECTION* section) {
    section->lock.lock();
}

void WINAPI LeaveCriticalSection(CRITICAL_SECTION* section) {
    section->lock.unlock();
}
