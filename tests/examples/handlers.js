// JScript handlers connected by tunari_script: a playlist of two tones plays from one
// Play to its end, then a missing file is played; the handlers must hear the events of
// each in the documented order. Argument: the folder with the test files.
var folder = WScript.Arguments(0);
var heard = [];
var step = "playlist";

function player::TunariMsgEvent(code) {
    heard.push(code);
    if (step == "playlist" && code == 5 && player.Status == 0) {
        step = "missing";
        expect("a playlist played to its end", "1,4,2,4,1,5,1,5");
        player.ClearPlaylist();
        player.AppendFileToPlaylist(folder + "\\missing.wav");
        heard = [];
        player.Play();
        // Both events fire inside Play, so they have been heard when it returns.
        expect("a missing file played", "1,104");
        player.Deinitialize();
        WScript.Echo("RESULT OK");
        WScript.Quit(0);
    }
}

function player::TunariStatus(code, value) {
    heard.push("status " + code + " " + value);
}

function expect(what, order) {
    if (heard.join(",") == order) return;
    WScript.Echo("RESULT FAILED: " + what + ": heard " + heard.join(",") + ", expected " + order);
    WScript.Quit(1);
}

player.Initialize();
player.AppendFileToPlaylist(folder + "\\two.m3u");
if (player.Nb_Playlist_Items != 2) {
    WScript.Echo("RESULT FAILED: the playlist holds " + player.Nb_Playlist_Items + " entries");
    WScript.Quit(1);
}
heard = [];
player.Play();
