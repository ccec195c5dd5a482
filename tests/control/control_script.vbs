' The control through VBScript, whose Variant variables receive what the members write to
' their [out] VARIANT parameters.
Option Explicit
Dim folder, failures
folder = WScript.Arguments(0)
failures = 0

Sub Check(what, actual, expected)
    If actual <> expected Then
        WScript.Echo "FAIL " & what & ": got " & actual & ", expected " & expected
        failures = failures + 1
    End If
End Sub

Sub Run()
    Dim player, filename, filetitle, length, tunariVer, comVer, value, url, types
    Set player = CreateObject("TunariX.ITunariActiveX")
    player.Initialize

    player.GetVersion tunariVer, comVer
    Check "engine version", tunariVer, "2.6F"
    Check "interface version", comVer, "1.0"

    player.AppendFileToPlaylist folder & "\tone.wav"
    player.AppendFileToPlaylist folder & "\second_tone.wav"
    player.GetPlaylistItem 1, filename, filetitle, length
    Check "file name", filename, folder & "\second_tone.wav"
    Check "length type", VarType(length), vbLong
    Check "length in seconds", length, 2
    player.GetPlaylistItem 7, filename, filetitle, length
    Check "missing entry name", filename, ""
    Check "missing entry title", filetitle, ""
    Check "missing entry length", length, -1

    player.PlaylistPos = 1
    player.GetCurrentPlaylistItem filename, filetitle
    Check "current file", filename, folder & "\second_tone.wav"
    Check "display title is numbered", Left(filetitle, 3), "2. "

    player.IsStreamPlaying value
    Check "stream flag type", VarType(value), vbInteger
    Check "no stream playing", value, 0
    player.GetURLToLaunch url
    Check "no launch address", url, ""
    player.GetFiletypes types
    Check "filter names the playlists", InStr(types, "Playlists") > 0, True
    Check "filter names the wave files", InStr(LCase(types), "*.wav") > 0, True

    player.PlaylistPos = 0
    player.Play
    Check "playing", player.Status, 1
    player.IsStreamPlaying value
    Check "a local file is no stream", value, 0
    player.NextTrack
    Check "next track plays on", player.Status, 1
    Check "next entry", player.PlaylistPos, 1
    player.Stop

    player.PlaylistPos = 0
    player.DeletePlaylistItem 0
    player.GetPlaylistItem 0, filename, filetitle, length
    Check "remaining entry", filename, folder & "\second_tone.wav"

    ' One argument too many is refused, as the platform's own dispatch refuses it, and the
    ' member does not run; property writes pass their value as a named argument.
    On Error Resume Next
    player.AppendFileToPlaylist folder & "\tone.wav", "extra"
    Check "an extra argument is refused", Err.Number, 450
    Err.Clear
    player.PlaylistSwapItems 0, 0, 0
    Check "a third index is refused", Err.Number, 450
    Err.Clear
    value = player.Nb_Playlist_Items(1)
    Check "a property read takes no argument", Err.Number, 450
    Err.Clear
    On Error GoTo 0
    Check "the refused call added nothing", player.Nb_Playlist_Items, 1
    player.Volume = 100
    Check "a property write still works", player.Volume, 100

    On Error Resume Next
    WScript.ConnectObject player, "player_"
    If Err.Number <> 0 Then
        WScript.Echo "NOTE WScript.ConnectObject failed: 0x" & Hex(Err.Number)
    Else
        WScript.Echo "NOTE WScript.ConnectObject connected"
    End If
    Err.Clear
    On Error GoTo 0

    player.Deinitialize
End Sub

On Error Resume Next
Run
If Err.Number <> 0 Then
    WScript.Echo "FAIL error 0x" & Hex(Err.Number) & " " & Err.Description
    failures = failures + 1
End If
On Error GoTo 0
If failures = 0 Then
    WScript.Echo "RESULT OK"
    WScript.Quit 0
End If
WScript.Echo "RESULT FAILED " & failures
WScript.Quit 1
