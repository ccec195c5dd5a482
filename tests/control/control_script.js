// The control through JScript: properties, playlist editing, playlist files and playback.
// JScript passes [out] VARIANT arguments by value, so the members that answer through them
// are left to the VBScript test.
var folder = WScript.Arguments(0);
var failures = 0;

function check(what, actual, expected) {
    if (actual !== expected) {
        WScript.Echo("FAIL " + what + ": got " + actual + ", expected " + expected);
        failures++;
    }
}

function run() {
    var fso = new ActiveXObject("Scripting.FileSystemObject");
    var player = new ActiveXObject("TunariX.ITunariActiveX");
    player.Initialize();
    check("empty playlist", player.Nb_Playlist_Items, 0);

    player.AppendFileToPlaylist(folder + "\\tone.wav");
    player.AppendFileToPlaylist(folder + "\\second_tone.wav");
    check("two entries", player.Nb_Playlist_Items, 2);
    check("position on the first", player.PlaylistPos, 0);

    player.Volume = 300;
    check("volume keeps the low byte", player.Volume, 44);
    player.Shuffle = 256;
    check("shuffle 256 is off", player.Shuffle, 0);
    player.Repeat = 1;
    check("repeat on", player.Repeat, 1);
    player.Repeat = 0;

    player.PlaylistPos = 1;
    player.PlaylistSwapItems(0, 1);
    check("swap keeps the current entry current", player.PlaylistPos, 0);
    player.NextTrack();
    check("next track moves", player.PlaylistPos, 1);
    player.NextTrack();
    check("next track stops at the end", player.PlaylistPos, 1);
    player.PreviousTrack();
    check("previous track", player.PlaylistPos, 0);

    player.SavePlaylist(folder + "\\list.m3u");
    check("m3u written", fso.FileExists(folder + "\\list.m3u"), true);
    player.SavePlaylist(folder + "\\list.txt");
    check("other extensions write nothing", fso.FileExists(folder + "\\list.txt"), false);
    player.ClearPlaylist();
    check("cleared", player.Nb_Playlist_Items, 0);
    player.AppendM3UToPlaylist(folder + "\\list.m3u");
    check("read back", player.Nb_Playlist_Items, 2);

    player.PlaylistPos = 0;
    player.Play();
    check("playing", player.Status, 1);
    check("length of the 2 s tone", player.Length, 2);
    player.Pause();
    check("paused", player.Status, 2);
    player.Pause();
    check("resumed", player.Status, 1);
    player.Stop();
    check("stopped", player.Status, 0);
    check("no position while stopped", player.Position, 0);

    player.DeletePlaylistItem(0);
    check("deleted", player.Nb_Playlist_Items, 1);

    // JScript passes [out] arguments by value: the script never sees what the member wrote.
    var engineVersion = "before", interfaceVersion;
    player.GetVersion(engineVersion, interfaceVersion);
    check("an [out] value stays unseen", engineVersion, "before");
    var readOnly = "no error";
    try {
        player.Status = 1;
    } catch (e) {
        readOnly = "0x" + (e.number >>> 0).toString(16);
    }
    check("writing a read-only property", readOnly === "0x80020003" || readOnly === "0x800a01b6" ? "refused" : readOnly,
          "refused");

    // One argument too many is refused, as the platform's own dispatch refuses it, and the
    // member does not run; the property writes above pass their value as a named argument.
    // Windows' JScript reports the refusal as its own "Wrong number of arguments" error,
    // wine's passes DISP_E_BADPARAMCOUNT on.
    function wrongCount(code) { return code === "0x800a01c2" || code === "0x8002000e" ? "refused" : code; }
    var refused = "no error";
    try {
        player.AppendFileToPlaylist(folder + "\\tone.wav", "extra");
    } catch (e) {
        refused = "0x" + (e.number >>> 0).toString(16);
    }
    check("an extra argument is refused", wrongCount(refused), "refused");
    check("the refused call added nothing", player.Nb_Playlist_Items, 1);
    refused = "no error";
    try {
        player.Play(1);
    } catch (e) {
        refused = "0x" + (e.number >>> 0).toString(16);
    }
    check("an argument to a method without parameters is refused", wrongCount(refused), "refused");

    try {
        WScript.ConnectObject(player, "player_");
        WScript.Echo("NOTE WScript.ConnectObject connected");
    } catch (e) {
        WScript.Echo("NOTE WScript.ConnectObject failed: 0x" + (e.number >>> 0).toString(16));
    }

    player.Deinitialize();
    check("deinitialize clears the playlist", player.Nb_Playlist_Items, 0);
}

try {
    run();
} catch (e) {
    WScript.Echo("FAIL exception 0x" + (e.number >>> 0).toString(16) + " " + e.description);
    failures++;
}
WScript.Echo(failures === 0 ? "RESULT OK" : "RESULT FAILED " + failures);
WScript.Quit(failures === 0 ? 0 : 1);
