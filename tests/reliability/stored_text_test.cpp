// The kept texts of SetProxy and SetLaunchURLEXE, which nothing reads back through the
// scripting surface: a text of any length is cut to its buffer and disturbs nothing beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "core/engine_state.h"
#include "engine/scripting.h"

namespace {

struct OwnedBstr {
    explicit OwnedBstr(const std::wstring& text) : bstr(SysAllocStringLen(text.data(), UINT(text.size()))) {}
    ~OwnedBstr() { SysFreeString(bstr); }
    BSTR bstr;
};

TEST(StoredTextTest, ProxyAndLaunchProgramAreCutToTheirBuffers) {
    for (size_t length : {0u, 259u, 260u, 261u, 1023u, 1024u, 100000u}) {
        OwnedBstr proxy(std::wstring(length, L'p'));
        OwnedBstr program(std::wstring(length, L'e'));
        ASSERT_EQ(S_OK, scripting::SetProxy(proxy.bstr));
        ASSERT_EQ(S_OK, scripting::SetLaunchURLEXE(program.bstr));
        EXPECT_EQ(std::string(gEngine.proxyAddress), std::string(std::min<size_t>(length, kProxyAddressSize - 1), 'p'));
        EXPECT_EQ(std::string(gEngine.launchProgram),
                  std::string(std::min<size_t>(length, kLaunchProgramSize - 1), 'e'));
    }
    ASSERT_EQ(S_OK, scripting::SetProxy(nullptr));
    EXPECT_STREQ(gEngine.proxyAddress, "") << "a null text is empty text";
    EXPECT_EQ(std::strlen(gEngine.launchProgram), size_t(kLaunchProgramSize - 1));
}

} // namespace
