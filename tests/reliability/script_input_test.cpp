// Bad input through the scripting surface, late-bound as a script host calls the control:
// every string argument at the lengths and forms that break fixed buffers, every index
// argument at the ends of its range, the switches and the volume at extreme values, the
// position's wrap, and every member called before Initialize, after Deinitialize and from
// inside event handlers. The test decoder claims ".tst" names.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "tests/control/control_harness.h"
#include "tests/reliability/late_bound.h"

using testing_support::FileExists;
using testing_support::WriteFile;

namespace {

// The control of a fresh copy of TunariX.DLL, so that each test has an engine of its own,
// driven through IDispatch over the registered type library.
class ScriptInputTest : public ::testing::Test {
protected:
    // The decoder is installed and told which names to claim before the control is created, and
    // events are connected last. script and direct lead to the same control: script goes through
    // IDispatch, direct through the interface's table. If the query for IDispatch fails, script
    // stays empty, which TearDown tolerates because initialized is still false.
    void SetUp() override {
        decoder = install.AddTestDecoder("IN_TEST.DLL");
        std::strcpy(decoder->claimSuffix, ".tst");
        std::strcpy(decoder->infoTitle, "A title");
        decoder->quiet = 1;
        ComPtr<ITunariX> control = install.CreateControl();
        ComPtr<IDispatch> dispatch;
        ASSERT_EQ(S_OK, control.QueryTo(IID_IDispatch, dispatch));
        script.reset(new LateBound(dispatch.Get()));
        direct = control;
        ConnectEvents(control.Get(), &events);
    }
    // Runs Deinitialize only for an engine the test left initialized. A test that deinitializes by
    // itself must clear the flag, as the before-and-after test does.
    void TearDown() override {
        if (initialized) script->Call(L"Deinitialize");
    }
    // A failed ASSERT leaves only this helper, not the calling test, so initialized is set only
    // after the call has succeeded.
    void Initialize() {
        ASSERT_EQ(S_OK, script->Call(L"Initialize").invoke);
        initialized = true;
    }
    // Adds entry<i>.tst files that exist, so that they can start.
    void AddEntries(int n) {
        // Numbering starts at 0 on each call, so a second call rewrites the same files and appends
        // the same paths again instead of adding new names.
        for (int i = 0; i < n; ++i) {
            std::string path = install.Folder() / ("entry" + std::to_string(i) + ".tst");
            WriteFile(path, "x");
            ASSERT_EQ(S_OK, script->Call(L"AppendFileToPlaylist", {Arg::Text(Wide(path))}).invoke);
        }
    }
    LONG Count() { return script->Get(L"Nb_Playlist_Items").Number(); }
    LONG Position() { return script->Get(L"PlaylistPos").Number(); }
    // Results are numbered by argument position: 0 is the index passed in, 1 the file name, 2 the
    // title and 3 a number. An index outside the playlist gives empty text here.
    std::wstring FileAt(LONG index) {
        return script->Call(L"GetPlaylistItem", {Arg::Number(index), Arg::Out(), Arg::Out(), Arg::Out()}).OutText(1);
    }

    // Members are destroyed in reverse order, so the interface pointers go first, then the
    // installed files' owner, and the OLE scope last. Moving ole below the pointers would release
    // them after its end.
    OleScope ole;
    ControlInstall install;
    TestDecoderState* decoder = nullptr;
    EventLog events;
    std::unique_ptr<LateBound> script;
    ComPtr<ITunariX> direct;
    bool initialized = false;
};

// ---- Strings -------------------------------------------------------------------------

enum class Form { kEmpty, kNull, kLength, kEmbeddedNul, kOutsideCodePage };

struct StringCase {
    const char* name;
    Form form;
    size_t length; // for kLength: the whole text's length, folder and extension included
};

void PrintTo(const StringCase& c, std::ostream* out) { *out << c.name; }

// The lengths 259, 260 and 261 straddle a 260-character path buffer: 259 characters and the NUL
// just fit, 260 is the first length that does not. 100000 is far past any buffer tested here.
const StringCase kStringCases[] = {
    {"Empty", Form::kEmpty, 0},           {"Null", Form::kNull, 0},
    {"Length259", Form::kLength, 259},    {"Length260", Form::kLength, 260},
    {"Length261", Form::kLength, 261},    {"Length100000", Form::kLength, 100000},
    {"EmbeddedNul", Form::kEmbeddedNul, 0}, {"OutsideCodePage", Form::kOutsideCodePage, 0},
};

// Every string member; the extension makes the text reach the member's reader or writer.
struct StringMember {
    const wchar_t* name;
    const wchar_t* extension;
    int outs; // out VARIANTs after the string
};

// A new row also needs its own direct call in the test below, and its extension decides whether
// the text gets past the member's check of the name.
const StringMember kStringMembers[] = {
    {L"AppendFileToPlaylist", L".tst", 0}, {L"AppendM3UToPlaylist", L".m3u", 0},
    {L"AppendPLSToPlaylist", L".pls", 0},  {L"SavePlaylist", L".m3u", 0},
    {L"SetProxy", L"", 0},                 {L"SetLaunchURLEXE", L"", 0},
    {L"GetFileHeaderInfos", L".tst", 11},
};

// A path inside folder, of the case's form: "<folder>\aaa...<extension>".
Arg StringArgument(const StringCase& c, const std::wstring& folder, const std::wstring& extension) {
    const std::wstring prefix = folder + L"\\";
    switch (c.form) {
    case Form::kEmpty: return Arg::Text(L"");
    case Form::kNull: return Arg::NullText();
    // The explicit count of 7 keeps the NUL and "def" in the text; built from the literal alone,
    // the string would stop at "abc". Read as a C string, the result ends at "abc" and has lost
    // its extension.
    case Form::kEmbeddedNul: return Arg::Text(prefix + std::wstring(L"abc\0def", 7) + extension);
    case Form::kOutsideCodePage: return Arg::Text(prefix + L"\x4E2D\x6587\x263A" + extension);
    case Form::kLength: break;
    }
    // With a folder of 40 characters the prefix is 41, so a length of 259 with ".tst" leaves 214
    // fill characters. The subtraction is unsigned: prefix and extension together must not exceed
    // the shortest length in the table, or fill wraps to a huge number.
    const size_t fill = c.length - prefix.size() - extension.size();
    return Arg::Text(prefix + std::wstring(fill, L'a') + extension);
}

// What the design gives: the append members and GetFileHeaderInfos cannot convert a null
// text; SavePlaylist writes only "m3u" and "pls", and an embedded NUL ends the text before
// the extension; everything else succeeds.
HRESULT ExpectedResult(const StringMember& member, const StringCase& c) {
    // Copied into a wstring so that == compares the characters; on the bare pointers it would
    // compare addresses.
    const std::wstring name = member.name;
    if (c.form == Form::kNull && name != L"SetProxy" && name != L"SetLaunchURLEXE") return S_FALSE;
    // S_OK from SavePlaylist does not mean that a file was written: the 100000-character path is
    // expected to give S_OK too, and the saved-name test shows that nothing is written for it.
    if (name == L"SavePlaylist" && (c.form == Form::kEmpty || c.form == Form::kEmbeddedNul)) return S_FALSE;
    return S_OK;
}

class StringInputTest : public ScriptInputTest,
                        public ::testing::WithParamInterface<std::tuple<StringMember, StringCase>> {};

// Runs for 7 members times 8 forms, 56 cases. Each makes the call twice, first late-bound for the
// visible effects and then directly for the exact HRESULT, so the playlist is checked between the
// two.
TEST_P(StringInputTest, GivesTheDesignedResultAndKeepsStoredTextsInTheirBuffers) {
    const StringMember& member = std::get<0>(GetParam());
    const StringCase& c = std::get<1>(GetParam());
    decoder->provideHeaderInfo = 1;
    decoder->headerResult = 1;
    // Fills all but the last byte, which has to be zero already to end the text. The title is
    // deliberately longer than the 31 characters that may come back.
    std::memset(decoder->headerTitle, 'T', sizeof decoder->headerTitle - 1);
    Initialize();
    AddEntries(1);
    const LONG countBefore = Count();

    // The string is argument 0 and the outs follow it, so the first out is position 1. args[0] is
    // used again below to build the text for the direct call.
    std::vector<Arg> args = {StringArgument(c, Wide(install.Folder().Path()), member.extension)};
    for (int i = 0; i < member.outs; ++i) args.push_back(Arg::Out());
    CallResult late = script->Call(member.name, args);
    // A script host sees a success either way; the member's own result is read directly
    // below, since Invoke folds S_FALSE into S_OK.
    EXPECT_EQ(S_OK, late.invoke) << std::hex << late.raised;

    const std::wstring name = member.name;
    if (name == L"AppendFileToPlaylist") {
        // Only the null text is refused. Empty text still adds an entry, so the count goes from 1
        // to 2 for it as well.
        EXPECT_EQ(Count(), countBefore + (c.form == Form::kNull ? 0 : 1));
        for (LONG i = 0; i < Count(); ++i) {
            CallResult item = script->Call(L"GetPlaylistItem", {Arg::Number(i), Arg::Out(), Arg::Out(), Arg::Out()});
            // 259 characters and a NUL fill 260, and 399 and a NUL fill 400. The loop checks the
            // entry that was there before as well, so an overrun into its texts would show.
            EXPECT_LE(item.OutText(1).size(), 259u) << "stored file name of entry " << i;
            EXPECT_LE(item.OutText(2).size(), 399u) << "stored title of entry " << i;
            EXPECT_EQ(item.OutText(1).find(L"def"), std::wstring::npos) << "the text ends at its first NUL";
        }
    } else if (name == L"GetFileHeaderInfos" && (c.form == Form::kLength || c.form == Form::kOutsideCodePage)) {
        // The type has to be right before V_I2 reads the value, since a VARIANT is a union; hence
        // an ASSERT rather than an EXPECT.
        ASSERT_EQ(V_VT(&late.outs[1]), VT_I2);
        EXPECT_EQ(V_I2(&late.outs[1]), 1);
        EXPECT_EQ(late.OutText(2), std::wstring(31, L'T')) << "a header title is held to 31 characters";
    } else if (name != L"SetProxy" && name != L"SetLaunchURLEXE") {
        // GetFileHeaderInfos also comes here for the empty, null and embedded-NUL forms, where
        // only the unchanged count is checked. So does SavePlaylist, which must never add entries.
        EXPECT_EQ(Count(), countBefore) << "a playlist file that is not there adds nothing";
    }

    // The same call through the interface's table, for the exact result.
    BSTR exact = args[0].kind == Arg::kNullText
                     ? nullptr
                     : SysAllocStringLen(args[0].text.data(), static_cast<UINT>(args[0].text.size()));
    // Starting from E_FAIL makes a member that has a table row but no line below fail the final
    // comparison, as neither expected result is E_FAIL.
    HRESULT result = E_FAIL;
    Variant o[11];
    // This appends a second time, which is why the counts were compared before this point.
    if (name == L"AppendFileToPlaylist") result = direct->AppendFileToPlaylist(exact);
    if (name == L"AppendM3UToPlaylist") result = direct->AppendM3UToPlaylist(exact);
    if (name == L"AppendPLSToPlaylist") result = direct->AppendPLSToPlaylist(exact);
    if (name == L"SavePlaylist") result = direct->SavePlaylist(exact);
    if (name == L"SetProxy") result = direct->SetProxy(exact);
    if (name == L"SetLaunchURLEXE") result = direct->SetLaunchURLEXE(exact);
    if (name == L"GetFileHeaderInfos") {
        result = direct->GetFileHeaderInfos(exact, &o[0], &o[1], &o[2], &o[3], &o[4], &o[5], &o[6], &o[7], &o[8],
                                            &o[9], &o[10]);
    }
    // SysFreeString accepts null, so the null form needs no branch of its own.
    SysFreeString(exact);
    EXPECT_EQ(result, ExpectedResult(member, c));
    EXPECT_EQ(events.offThread, 0);
}

INSTANTIATE_TEST_SUITE_P(AllStrings, StringInputTest,
                         ::testing::Combine(::testing::ValuesIn(kStringMembers), ::testing::ValuesIn(kStringCases)),
                         [](const auto& info) {
                             // Test names may hold only ASCII letters, digits and underscores. The
                             // member names are plain ASCII, so copying them one character at a
                             // time loses nothing and gives names like SetProxy_Length260.
                             std::wstring member = std::get<0>(info.param).name;
                             return std::string(member.begin(), member.end()) + "_" + std::get<1>(info.param).name;
                         });

TEST_F(ScriptInputTest, ALongTitleFromTheDecoderIsStoredCutTo399) {
    std::memset(decoder->infoTitle, 'x', sizeof decoder->infoTitle - 1);
    Initialize();
    AddEntries(1);
    CallResult item = script->Call(L"GetPlaylistItem", {Arg::Number(0), Arg::Out(), Arg::Out(), Arg::Out()});
    EXPECT_EQ(item.OutText(2), std::wstring(399, L'x'));
    CallResult current = script->Call(L"GetCurrentPlaylistItem", {Arg::Out(), Arg::Out()});
    // The "1. " in front is not part of the 399: the whole text is 402 characters long, so the
    // number is added after the title was cut.
    EXPECT_EQ(current.OutText(1), L"1. " + std::wstring(399, L'x'));
}

TEST_F(ScriptInputTest, ASavedPlaylistNameIsWrittenOnlyWhenItsFullPathFits) {
    Initialize();
    AddEntries(2);
    const std::wstring folder = Wide(install.Folder().Path()) + L"\\";
    for (size_t length : {258u, 259u, 260u, 261u, 100000u}) {
        // The 4 is the length of ".m3u". With a folder of 41 characters, backslash included, a
        // length of 258 gives 213 times 'p'.
        std::wstring name = folder + std::wstring(length - folder.size() - 4, L'p') + L".m3u";
        // Each length gives S_OK, fitting or not, so only the directory listing below can tell
        // which names were written.
        EXPECT_EQ(S_OK, direct->SavePlaylist(Bstr(name.c_str()))) << length;
    }
    // Full paths are formed in 259 characters, NUL included: only the first name fits, and
    // no shortened form of the others is written in its place.
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((install.Folder() / "*.m3u").c_str(), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    std::vector<size_t> written;
    do {
        // cFileName holds the bare name, so the folder and one backslash are added back: 40 + 1 +
        // 217 is 258.
        written.push_back(install.Folder().Path().size() + 1 + std::strlen(found.cFileName));
    } while (FindNextFileA(search, &found));
    FindClose(search);
    // Comparing the whole list also catches an extra file saved under a shortened name, which a
    // search for the expected file alone would miss.
    EXPECT_EQ(written, (std::vector<size_t>{258}));
}

// ---- Indexes -------------------------------------------------------------------------

struct IndexCase {
    const char* name;
    LONG index; // kOnePastTheEnd: the entry count
};
// A marker that is never passed to the control; Index() replaces it. It must differ from each real
// index in the table.
constexpr LONG kOnePastTheEnd = 0x7EEEEEEE;
void PrintTo(const IndexCase& c, std::ostream* out) { *out << c.name; }

class IndexInputTest : public ScriptInputTest, public ::testing::WithParamInterface<IndexCase> {
protected:
    // The 3 is the number of entries the test adds, and valid indexes are 0 to 2. Both numbers
    // have to change together.
    LONG Index() { return GetParam().index == kOnePastTheEnd ? 3 : GetParam().index; }
};

TEST_P(IndexInputTest, ReadsAnswerNeutrallyAndWritesClampOrDoNothing) {
    Initialize();
    AddEntries(3);
    const LONG index = Index();
    // Taken before any call with the bad index, as the reference for the order after the swaps and
    // for what the deletion removed.
    const std::wstring first = FileAt(0), second = FileAt(1), last = FileAt(2);

    CallResult item = script->Call(L"GetPlaylistItem", {Arg::Number(index), Arg::Out(), Arg::Out(), Arg::Out()});
    EXPECT_EQ(S_OK, item.invoke);
    EXPECT_EQ(item.OutText(1), L"");
    EXPECT_EQ(item.OutText(2), L"");
    ASSERT_EQ(V_VT(&item.outs[3]), VT_I4);
    EXPECT_EQ(V_I4(&item.outs[3]), -1);

    Variant isInfos, o[10];
    // Called directly because Invoke would turn S_FALSE into S_OK. The flag is still filled in, as
    // a VT_I2, while the other ten outs keep the VT_EMPTY they started with.
    EXPECT_EQ(S_FALSE, direct->GetPlaylistItemHeaderInfos(index, &isInfos, &o[0], &o[1], &o[2], &o[3], &o[4],
                                                          &o[5], &o[6], &o[7], &o[8], &o[9]));
    EXPECT_EQ(V_VT(&isInfos.Get()), VT_I2);
    for (const Variant& untouched : o) EXPECT_EQ(V_VT(&untouched.Get()), VT_EMPTY);
    std::vector<Arg> headerArgs = {Arg::Number(index)};
    for (int i = 0; i < 11; ++i) headerArgs.push_back(Arg::Out());
    EXPECT_EQ(S_OK, script->Call(L"GetPlaylistItemHeaderInfos", headerArgs).invoke);

    // The bad index is tried on either side of a valid one. A swap that clamped it would move an
    // entry: 3 clamped to 2 and swapped with 0 would exchange the first and the last.
    EXPECT_EQ(S_OK, script->Call(L"PlaylistSwapItems", {Arg::Number(index), Arg::Number(0)}).invoke);
    EXPECT_EQ(S_OK, script->Call(L"PlaylistSwapItems", {Arg::Number(1), Arg::Number(index)}).invoke);
    EXPECT_EQ(FileAt(0), first);
    EXPECT_EQ(FileAt(1), second);
    EXPECT_EQ(FileAt(2), last);

    EXPECT_EQ(S_OK, script->Put(L"PlaylistPos", index).invoke);
    // Any position inside the playlist is accepted, whether the write was clamped or ignored.
    const LONG position = Position();
    EXPECT_GE(position, 0);
    EXPECT_LE(position, 2);

    EXPECT_EQ(S_OK, script->Call(L"DeletePlaylistItem", {Arg::Number(index)}).invoke);
    ASSERT_EQ(Count(), 2);
    // Unlike the swap, deletion clamps. From A, B, C a negative index leaves B, C, so B is at 0; a
    // large one leaves A, B, so B is at 1. Any other deletion would put a different entry in the
    // place checked.
    if (index < 0) {
        EXPECT_EQ(FileAt(0), second) << "a negative index deletes the first entry";
    } else {
        EXPECT_EQ(FileAt(1), second) << "an index at or past the end deletes the last entry";
    }
    EXPECT_EQ(events.offThread, 0);
}

INSTANTIATE_TEST_SUITE_P(Ends, IndexInputTest,
                         ::testing::Values(IndexCase{"MinusOne", -1}, IndexCase{"Minimum", INT_MIN},
                                           IndexCase{"Maximum", INT_MAX}, IndexCase{"OnePastTheEnd", kOnePastTheEnd}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Values --------------------------------------------------------------------------

TEST_F(ScriptInputTest, ByteValuedPropertiesKeepTheLowEightBitsAndTheDecoderGetsTheWholeVolume) {
    Initialize();
    AddEntries(1);
    ASSERT_EQ(S_OK, script->Call(L"Play").invoke);
    // The low bytes are 255, 0, 255, 0, 44 and 1. The order matters: -255 comes last and leaves
    // the 1 that the check after the next Play expects. The casts give all items one type, which
    // the loop needs to deduce the list.
    for (LONG value : {LONG(-1), LONG(INT_MIN), LONG(INT_MAX), LONG(256), LONG(300), LONG(-255)}) {
        EXPECT_EQ(S_OK, script->Put(L"Volume", value).invoke);
        EXPECT_EQ(decoder->lastVolume, value);
        EXPECT_EQ(script->Get(L"Volume").Number(), value & 0xFF) << value;
        for (const wchar_t* toggle : {L"Shuffle", L"Repeat"}) {
            EXPECT_EQ(S_OK, script->Put(toggle, value).invoke);
            EXPECT_EQ(script->Get(toggle).Number(), value & 0xFF) << value;
        }
    }
    // The next start hands the kept byte to the decoder.
    ASSERT_EQ(S_OK, script->Call(L"Play").invoke);
    EXPECT_EQ(decoder->lastVolume, 1);
}

TEST_F(ScriptInputTest, PositionTimesAThousandWrapsAsThirtyTwoBitArithmetic) {
    Initialize();
    AddEntries(1);
    // Before anything played there is no decoder to seek: the write goes nowhere.
    EXPECT_EQ(S_OK, script->Put(L"Position", INT_MAX).invoke);
    EXPECT_EQ(decoder->lastSeekMs, 0);
    ASSERT_EQ(S_OK, script->Call(L"Play").invoke);
    // The product is kept modulo 2^32. 2147483 s still fits as 2147483000 ms; 2147484 s gives
    // 2147484000, and less 4294967296 that is -2147483296. INT_MIN times 1000 is a whole multiple
    // of 2^32, hence 0.
    struct {
        LONG seconds;
        int ms;
    } const cases[] = {{0, 0},
                       {2147483, 2147483000},
                       {2147484, -2147483296},
                       {-2147484, 2147483296},
                       {INT_MAX, -1000},
                       {INT_MIN, 0},
                       {-1, -1000}};
    for (const auto& c : cases) {
        EXPECT_EQ(S_OK, script->Put(L"Position", c.seconds).invoke);
        EXPECT_EQ(decoder->lastSeekMs, c.ms) << c.seconds;
    }
    // Read back: whole seconds, truncated toward zero, whatever the decoder reports.
    struct {
        int ms;
        LONG position;
        int lengthMs;
        // Position and Length are not expected to agree on every input: for INT_MIN ms the
        // position is -2147483 and the length is 1. The -999 ms row tells truncation, which gives
        // 0, from rounding down, which would give -1.
        LONG length;
    } const reads[] = {{INT_MIN, -2147483, INT_MIN, 1}, {INT_MAX, 2147483, INT_MAX, 2147483}, {-999, 0, -1000, -1}};
    for (const auto& r : reads) {
        // The decoder's numbers change while the track plays, and each Get must return the new
        // ones, so a value cached at the start would fail here.
        decoder->outputTimeMs = r.ms;
        decoder->trackLengthMs = r.lengthMs;
        EXPECT_EQ(script->Get(L"Position").Number(), r.position) << r.ms;
        EXPECT_EQ(script->Get(L"Length").Number(), r.length) << r.lengthMs;
    }
}

// ---- Any member at any time ----------------------------------------------------------

// Every member once, with ordinary arguments; what matters is that nothing crashes and the
// script host sees no error.
void CallEveryMember(const LateBound& script, const std::wstring& folder, bool lifecycle) {
    const std::wstring track = folder + L"\\entry0.tst";
    const auto outs = [](int n) { return std::vector<Arg>(static_cast<size_t>(n), Arg::Out()); };
    // The order carries state: the append comes first so that Play and index 0 have an entry, and
    // ClearPlaylist comes last, so the property calls below meet an empty playlist. When the
    // playlist was empty before, index 1 of the swap is already past the end.
    std::vector<std::pair<const wchar_t*, std::vector<Arg>>> calls = {
        {L"AppendFileToPlaylist", {Arg::Text(track)}},
        {L"AppendM3UToPlaylist", {Arg::Text(folder + L"\\empty.m3u")}},
        {L"AppendPLSToPlaylist", {Arg::Text(folder + L"\\none.pls")}},
        {L"GetFiletypes", outs(1)},
        {L"Play", {}},
        {L"Pause", {}},
        {L"Pause", {}},
        {L"GetCurrentPlaylistItem", outs(2)},
        {L"GetVersion", outs(2)},
        {L"GetPlaylistItem", [&] { auto a = outs(3); a.insert(a.begin(), Arg::Number(0)); return a; }()},
        {L"GetPlaylistItemHeaderInfos", [&] { auto a = outs(11); a.insert(a.begin(), Arg::Number(0)); return a; }()},
        {L"GetFileHeaderInfos", [&] { auto a = outs(11); a.insert(a.begin(), Arg::Text(track)); return a; }()},
        {L"GetCurrentFileInfos", outs(3)},
        {L"GetURLToLaunch", outs(1)},
        {L"IsStreamPlaying", outs(1)},
        {L"SetProxy", {Arg::Text(L"proxy:8080")}},
        {L"SetLaunchURLEXE", {Arg::Text(L"C:\\a.exe")}},
        {L"NextTrack", {}},
        {L"PreviousTrack", {}},
        {L"PlaylistSwapItems", {Arg::Number(0), Arg::Number(1)}},
        {L"PlaylistSort", {}},
        {L"PlaylistRandomize", {}},
        {L"SavePlaylist", {Arg::Text(folder + L"\\saved.pls")}},
        {L"DeletePlaylistItem", {Arg::Number(0)}},
        {L"Stop", {}},
        {L"ClearPlaylist", {}},
    };
    for (const auto& call : calls) {
        CallResult result = script.Call(call.first, call.second);
        // EXPECT rather than ASSERT, so that one failing member does not keep the others from
        // being called.
        EXPECT_EQ(S_OK, result.invoke) << std::string(call.first, call.first + wcslen(call.first));
    }
    for (const wchar_t* property : {L"Position", L"Length", L"Volume", L"PlaylistPos", L"Shuffle", L"Repeat",
                                    L"Status", L"Nb_Playlist_Items"}) {
        EXPECT_EQ(S_OK, script.Get(property).invoke);
    }
    for (const wchar_t* property : {L"Position", L"Volume", L"PlaylistPos", L"Shuffle", L"Repeat"}) {
        EXPECT_EQ(S_OK, script.Put(property, 0).invoke);
    }
    // Ends with Initialize so that the code that fired the event, and the test after it, go on
    // with an initialized engine. Callers pass false where this pair would upset the state they
    // are testing.
    if (lifecycle) {
        EXPECT_EQ(S_OK, script.Call(L"Deinitialize").invoke);
        EXPECT_EQ(S_OK, script.Call(L"Initialize").invoke);
    }
}

TEST_F(ScriptInputTest, EveryMemberWorksBeforeInitializeAndAfterDeinitialize) {
    // The files are written by hand because AddEntries would also append them, and this pass has
    // to start with an empty playlist.
    WriteFile(install.Folder() / "entry0.tst", "x");
    WriteFile(install.Folder() / "empty.m3u", "");
    const std::wstring folder = Wide(install.Folder().Path());
    CallEveryMember(*script, folder, false);
    // Before Initialize only Play fires, on the control it was called on; nothing plays.
    EXPECT_EQ(events.msgCodes, (std::vector<LONG>{1}));
    EXPECT_EQ(script->Get(L"Status").Number(), 0);

    Initialize();
    ASSERT_EQ(S_OK, script->Call(L"Deinitialize").invoke);
    // The second call in a row checks that Deinitialize also succeeds when there is nothing left
    // to shut down.
    ASSERT_EQ(S_OK, script->Call(L"Deinitialize").invoke);
    initialized = false;
    events.msgCodes.clear();
    CallEveryMember(*script, folder, false);
    EXPECT_EQ(script->Get(L"Status").Number(), 0);
    EXPECT_EQ(events.offThread, 0);
}

TEST_F(ScriptInputTest, EveryMemberWorksFromInsideEventHandlers) {
    // Has to exist before Initialize, because the first handler already appends and plays this
    // file from within that call.
    WriteFile(install.Folder() / "entry0.tst", "x");
    const std::wstring folder = Wide(install.Folder().Path());
    std::vector<LONG> handled;
    int depth = 0;
    events.handler = [&](DISPID id, LONG code, LONG) {
        // Each code once, and not from inside another handler's calls.
        if (id != 1 || depth > 0 || std::find(handled.begin(), handled.end(), code) != handled.end()) return;
        handled.push_back(code);
        ++depth;
        // Code 1 first arrives while the outer Initialize is still running, so its handler leaves
        // out the Deinitialize and Initialize pair.
        CallEveryMember(*script, folder, code != 1);
        --depth;
    };
    Initialize(); // code 1 fires before the window exists
    AddEntries(2);
    ASSERT_EQ(S_OK, script->Call(L"Play").invoke);
    EXPECT_EQ(S_OK, script->Put(L"PlaylistPos", 0).invoke);
    WriteFile(install.Folder() / "empty.m3u", "");
    EXPECT_EQ(S_OK, script->Call(L"AppendM3UToPlaylist", {Arg::Text(folder + L"\\empty.m3u")}).invoke);
    // An entry no decoder claims, then one that plays: 101, 102 and the skip's 1 and 5.
    WriteFile(install.Folder() / "unclaimed.zzz", "x");
    // Each handler may have changed the playlist, so it is emptied here to make the unclaimed file
    // the first entry and entry0.tst the second.
    EXPECT_EQ(S_OK, script->Call(L"ClearPlaylist").invoke);
    EXPECT_EQ(S_OK, script->Call(L"AppendFileToPlaylist", {Arg::Text(folder + L"\\unclaimed.zzz")}).invoke);
    AddEntries(1);
    ASSERT_EQ(S_OK, script->Call(L"Play").invoke);
    // The skip to the next entry arrives as a message, and a Stop right after Play would cancel
    // it. The messages therefore have to be pumped before Stop for the skip's codes to fire.
    testing_support::PumpMessagesFor(200);
    EXPECT_EQ(S_OK, script->Call(L"Stop").invoke);
    // Finding a code here means that its handler ran the full set of calls, not merely that the
    // event was seen.
    for (LONG code : {1, 2, 4, 5, 101, 102, 106}) {
        EXPECT_NE(std::find(handled.begin(), handled.end(), code), handled.end()) << code;
    }
    EXPECT_EQ(events.offThread, 0);
}

} // namespace
