' Run by side_by_side.sh under a 32-bit or a 64-bit cscript: creates the control by its
' ProgID, prints the host's bitness and the file types of the modules the control loaded,
' and plays each file named on the command line to its end, one after the other. wine's
' cscript has no WScript.Sleep and delivers no messages meanwhile, so the script polls the
' position until the entry's whole length has been heard, then starts the next itself.
Option Explicit
Dim player, types, i, started, length, failures
failures = 0

WScript.Echo "host: " & CreateObject("WScript.Shell").ExpandEnvironmentStrings("%PROCESSOR_ARCHITECTURE%")
Set player = CreateObject("TunariX.ITunariActiveX")
player.Initialize
' Full volume: the bytes reach the device as the files hold them.
player.Volume = 255
player.GetFiletypes types
WScript.Echo "types: " & Replace(types, Chr(0), "|")
For i = 0 To WScript.Arguments.Count - 1
    player.AppendFileToPlaylist WScript.Arguments(i)
Next
For i = 0 To WScript.Arguments.Count - 1
    player.PlaylistPos = i
    player.Play
    length = player.Length
    started = Timer
    Do While player.Status = 1 And player.Position < length And Timer - started < 30
    Loop
    If player.Position < length Then
        WScript.Echo "FAIL entry " & i & " stopped at " & player.Position & " of " & length & " s"
        failures = failures + 1
    End If
    player.Stop
Next
player.Deinitialize
If failures = 0 Then
    WScript.Echo "RESULT OK"
    WScript.Quit 0
End If
WScript.Quit 1
