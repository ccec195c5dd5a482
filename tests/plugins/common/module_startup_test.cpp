// Our module DLLs carry their own C++ runtime and unwinder: an exception thrown inside one
// must be caught there, after the file was unloaded and loaded again, and also in a process
// that has some other DLL's shared libgcc loaded (whose unwinder knows nothing of our DLLs).
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <ostream>
#include <string>

namespace {

struct StartupCase {
    const char* name;
    bool sharedLibgccLoaded;
};

void PrintTo(const StartupCase& startup, std::ostream* out) { *out << startup.name; }

class ModuleStartup : public testing::TestWithParam<StartupCase> {};

int ThrowInsideGuard(HMODULE module)
{
    using Entry = int(__cdecl*)(void);
    FARPROC proc = GetProcAddress(module, "ThrowInsideGuard");
    if (!proc) throw std::runtime_error("no export ThrowInsideGuard");
    return reinterpret_cast<Entry>(reinterpret_cast<void (*)()>(proc))();
}

TEST_P(ModuleStartup, AnExceptionThrownInsideAModuleIsCaughtThere) {
    if (GetParam().sharedLibgccLoaded) {
        // Found with the thread library beside it, which takes a path with backslashes.
        std::string libgcc = TUNARI_SHARED_LIBGCC;
        std::replace(libgcc.begin(), libgcc.end(), '/', '\\');
        ASSERT_NE(LoadLibraryExA(libgcc.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH), nullptr) << "cannot load " << libgcc;
    }
    for (int load = 1; load <= 2; ++load) {
        testing_support::LoadedModule module(testing_support::BuiltFile("throwing_module.dll"));
        EXPECT_EQ(ThrowInsideGuard(module.Handle()), -1) << "load " << load;
    }
}

INSTANTIATE_TEST_SUITE_P(Processes, ModuleStartup,
                         testing::Values(StartupCase{"alone", false}, StartupCase{"beside_a_shared_libgcc", true}),
                         [](const testing::TestParamInfo<StartupCase>& info) { return info.param.name; });

} // namespace
