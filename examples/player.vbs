' A small TunariX player for the Windows script host:
'     cscript //nologo player.vbs file-or-playlist [more ...]
' It adds every argument to the playlist (.m3u and .pls files are read as playlists),
' lists the entries with their titles and lengths, plays the first one for at most ten
' seconds, and saves the playlist as playlist.m3u in the temporary folder.
' Register the control first with "regsvr32 TunariX.DLL"; the decoder and output modules
' live in the Plugins folder beside TunariX.DLL.
Option Explicit
Dim player, i, filename, filetitle, length, engineVersion, interfaceVersion, elapsed, saved

Set player = CreateObject("TunariX.ITunariActiveX")
player.Initialize
player.GetVersion engineVersion, interfaceVersion
WScript.Echo "TunariX " & engineVersion & " (interface " & interfaceVersion & ")"

If WScript.Arguments.Count = 0 Then
    WScript.Echo "usage: cscript //nologo player.vbs file-or-playlist [more ...]"
    WScript.Quit 2
End If
For i = 0 To WScript.Arguments.Count - 1
    player.AppendFileToPlaylist WScript.Arguments(i)
Next

' Variant variables receive what the [out] parameters return.
For i = 0 To player.Nb_Playlist_Items - 1
    player.GetPlaylistItem i, filename, filetitle, length
    WScript.Echo CStr(i + 1) & ". " & filetitle & " (" & length & " s)  " & filename
Next

If player.Nb_Playlist_Items > 0 Then
    player.PlaylistPos = 0
    player.Play
    player.GetCurrentPlaylistItem filename, filetitle
    WScript.Echo "now playing: " & filetitle
    ' WScript.Sleep lets the control's events and track changes through meanwhile; wine's
    ' script host lacks it, and there the sample stops at once.
    elapsed = 0
    On Error Resume Next
    Do While elapsed < 10 And player.Status <> 0
        WScript.Sleep 1000
        If Err.Number <> 0 Then Exit Do
        elapsed = elapsed + 1
    Loop
    On Error GoTo 0
    player.Stop
    saved = CreateObject("Scripting.FileSystemObject").GetSpecialFolder(2).Path & "\playlist.m3u"
    player.SavePlaylist saved
    WScript.Echo "saved " & saved
End If
player.Deinitialize
