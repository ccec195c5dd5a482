// The resources of TunariX.DLL: the version block, the strings and the toolbox picture.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_support.h"

namespace {

// Reads the built DLL's resources without running the DLL. The version test works on the file by
// its path through the version functions, while the other test uses the module handle that SetUp
// opens and TearDown closes. Both compare with fixed values, so a change to the resource script
// has to be repeated here.
class ResourcesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Mapped as a data file, the DLL's resources can be read but its DllMain does not run.
        module = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(nullptr, module);
    }
    void TearDown() override { FreeLibrary(module); }

    std::string path = testing_support::BuiltFile("TunariX.DLL");
    HMODULE module = nullptr;
};

TEST_F(ResourcesTest, VersionBlockNamesTheModuleAndItsSelfRegistration) {
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
    ASSERT_GT(size, 0u);
    std::string block(size, '\0');
    // The pointers VerQueryValue returns point into this block, so it has to stay alive and
    // unchanged while they are used.
    ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, &block[0]));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    // Each DWORD packs two 16-bit numbers: 0x00010000 is 1 and 0, 0x00020006 is 2 and 6. Together
    // they match the text "1, 0, 2, 6" below.
    EXPECT_EQ(0x00010000u, fixed->dwFileVersionMS);
    EXPECT_EQ(0x00020006u, fixed->dwFileVersionLS);
    EXPECT_EQ(0x00010000u, fixed->dwProductVersionMS);
    EXPECT_EQ(0x00020006u, fixed->dwProductVersionLS);
    EXPECT_EQ(0x3Fu, fixed->dwFileFlagsMask);
    EXPECT_EQ(0u, fixed->dwFileFlags);
    EXPECT_EQ(static_cast<DWORD>(VOS__WINDOWS32), fixed->dwFileOS);
    EXPECT_EQ(static_cast<DWORD>(VFT_DLL), fixed->dwFileType);

    WORD* translation = nullptr;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                               &length));
    // Language 0x0409 and code page 1200, which is 0x04B0 in hex, form the name 040904b0 under
    // which the strings are looked up.
    EXPECT_EQ(0x0409, translation[0]);
    EXPECT_EQ(1200, translation[1]);

    const struct {
        const char* name;
        const char* value;
    } strings[] = {{"FileDescription", "TunariX Module"}, {"ProductName", "TunariX Module"},
                   {"FileVersion", "1, 0, 2, 6"},          {"ProductVersion", "1, 0, 2, 6"},
                   {"InternalName", "TunariX"},            {"OriginalFilename", "TunariX.DLL"},
                   {"OLESelfRegister", ""},                {"CompanyName", ""}};
    for (const auto& expected : strings) {
        char* value = nullptr;
        std::string query = std::string("\\StringFileInfo\\040904b0\\") + expected.name;
        // The assertion separates a missing entry from one that is present with empty text, as the
        // last two in the table are.
        ASSERT_TRUE(VerQueryValueA(block.data(), query.c_str(), reinterpret_cast<void**>(&value), &length))
            << expected.name;
        EXPECT_STREQ(expected.value, value) << expected.name;
    }
}

TEST_F(ResourcesTest, StringsAndToolboxPicture) {
    const struct {
        UINT id;
        const char* text;
    } strings[] = {{100, "TunariX"}, {22, "Playlists"}, {23, "All supported files"}};
    for (const auto& expected : strings) {
        char text[64] = {};
        EXPECT_GT(LoadStringA(module, expected.id, text, sizeof text), 0) << expected.id;
        EXPECT_STREQ(expected.text, text);
    }
    // This is the resource that the registry's ToolboxBitmap32 value names with ", 101". The type
    // of RT_BITMAP depends on the UNICODE setting, hence the cast for the ANSI call.
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(101), reinterpret_cast<LPCSTR>(RT_BITMAP));
    ASSERT_NE(nullptr, found);
    // A bitmap resource has no file header, so its data begins with the info header. The memory
    // belongs to the module and is not freed.
    auto* header = static_cast<const BITMAPINFOHEADER*>(LockResource(LoadResource(module, found)));
    EXPECT_EQ(16, header->biWidth);
    EXPECT_EQ(16, header->biHeight);
    EXPECT_EQ(4, header->biBitCount);
    EXPECT_NE(nullptr, FindResourceA(module, MAKEINTRESOURCEA(1), "TYPELIB"));
}

} // namespace
