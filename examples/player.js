// A small TunariX player for the Windows script host:
//     cscript //nologo player.js file-or-playlist [more ...]
// It adds every argument to the playlist (.m3u and .pls files are read as playlists),
// lists how many entries it holds, plays the first one for at most ten seconds and stops.
// Register the control first with "regsvr32 TunariX.DLL"; the decoder and output modules
// live in the Plugins folder beside TunariX.DLL.
var player = new ActiveXObject("TunariX.ITunariActiveX");
player.Initialize();

var args = WScript.Arguments;
if (args.length === 0) {
    WScript.Echo("usage: cscript //nologo player.js file-or-playlist [more ...]");
    WScript.Quit(2);
}
for (var i = 0; i < args.length; i++) player.AppendFileToPlaylist(args(i));

var count = player.Nb_Playlist_Items;
WScript.Echo(count + " entries");
// JScript cannot read [out] parameters, so titles and lengths are read in the VBScript
// sample (player.vbs); the properties work in both languages.
if (count > 0) {
    player.Volume = 200;
    player.PlaylistPos = 0;
    player.Play();
    WScript.Echo(player.Status === 1 ? "playing, length " + player.Length + " s" : "could not start");
    // WScript.Sleep lets the control's events and track changes through meanwhile; wine's
    // script host lacks it, and there the sample stops at once.
    try {
        for (var second = 0; second < 10 && player.Status !== 0; second++) {
            WScript.Sleep(1000);
            WScript.Echo("at " + player.Position + " s");
        }
    } catch (e) {
        WScript.Echo("WScript.Sleep is not available here");
    }
    player.Stop();
}
player.Deinitialize();
