// Late-bound call cost: Nb_Playlist_Items of the control against Count of a
// Scripting.Dictionary, 100,000 reads each in one run. The script host looks each name up
// with GetIDsOfNames and then calls Invoke, so both paths are measured.
// wine's cscript exits 0 after a runtime error, so every failure ends in WScript.Quit(1).
var calls = 100000;

function timeReads(object, read) {
    var start = new Date().getTime();
    for (var i = 0; i < calls; i++) read(object);
    return new Date().getTime() - start;
}

try {
    var control = new ActiveXObject("TunariX.ITunariActiveX");
    var dictionary = new ActiveXObject("Scripting.Dictionary");
    control.AppendFileToPlaylist("C:\\bench\\one.mp3");
    dictionary.Add("one", 1);

    var dictionaryMs = timeReads(dictionary, function (d) { return d.Count; });
    var controlMs = timeReads(control, function (c) { return c.Nb_Playlist_Items; });
    var ratio = controlMs / Math.max(dictionaryMs, 1);
    WScript.Echo("Scripting.Dictionary.Count x" + calls + ": " + dictionaryMs + " ms");
    WScript.Echo("TunariX Nb_Playlist_Items x" + calls + ": " + controlMs + " ms");
    WScript.Echo("ratio control/dictionary: " + ratio.toFixed(2) + " (goal 1.20 or less)");
    WScript.Echo("BENCH|control: Nb_Playlist_Items late-bound, " + calls + " reads|" + controlMs + " ms|" +
                 dictionaryMs + " ms Dictionary.Count|" + ratio.toFixed(2) + "x|<= 1.2x");
} catch (error) {
    WScript.Echo("late-bound benchmark failed: " + error.message + " (is the control registered?)");
    WScript.Quit(1);
}
WScript.Quit(0);
