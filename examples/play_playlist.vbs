' play_playlist.vbs: plays a playlist through the TunariX control, driven by its events.
'     tunari_script.exe play_playlist.vbs NAME [NAME ...]
' NAME: audio files, .m3u and .pls playlists, http:// addresses. Register the control first
' (regsvr32 TunariX.DLL); its decoder and output modules live in Plugins beside it.
'
' tunari_script (examples/host) gives the script the control as "player" and calls the
' handlers below as the control's events arrive, dispatching messages in between, as a
' web page's browser does. The control moves from one entry to the next by itself at each
' track end, with no gap; the script only tells what happens, and moves on past an entry
' that could not be started. (The Windows script host cannot connect these handlers.)
' Exit status: 0 when at least one entry played to its end, 3 when none did, 2 without NAME.
Option Explicit

Dim entries, played, started, engineSkips, skipPending

Sub player_TunariMsgEvent(code)
    Select Case code
    Case 2
        CountEnded
        engineSkips = False
    Case 4
        started = True
        WScript.Echo "now playing: " & CurrentTitle() & " (" & player.Length & " s)"
    Case 5
        If player.Status = 0 Then
            CountEnded
            Stopped
        End If
    Case 100
        Failed "the decoder refused it"
        skipPending = True
    Case 101
        Failed "no module plays it"
        engineSkips = True
    Case 102
        If Not engineSkips Then Failed "the start failed"
        engineSkips = True
    Case 104
        Failed "the file cannot be opened"
        skipPending = True
    End Select
End Sub

Sub player_TunariStatus(code, value)
    WScript.Echo "status " & code & " (" & value & ")"
End Sub

' The entry that started has ended (the next one is about to start, or playback stopped).
Sub CountEnded()
    If started Then played = played + 1
    started = False
End Sub

Sub Failed(reason)
    WScript.Echo "cannot play " & CurrentTitle() & ": " & reason
End Sub

' Playback is stopped after a start or a track end. The engine moves on by itself past an
' entry that no module plays (its events follow); past a file that cannot be opened, or
' one the decoder refused, the script moves on.
Sub Stopped()
    Do While player.Status = 0
        If player.PlaylistPos >= entries - 1 Then
            Finish
            Exit Sub
        End If
        If engineSkips Then Exit Sub
        If Not skipPending Then
            Finish
            Exit Sub
        End If
        skipPending = False
        player.PlaylistPos = player.PlaylistPos + 1
        player.Play
    Loop
End Sub

Sub Finish()
    player.Deinitialize
    WScript.Echo "result: " & played & " of " & entries & " entries played"
    If played > 0 Then WScript.Quit 0 Else WScript.Quit 3
End Sub

Function CurrentTitle()
    Dim filename, filetitle
    player.GetCurrentPlaylistItem filename, filetitle
    CurrentTitle = filetitle
End Function

If WScript.Arguments.Count = 0 Then
    WScript.Echo "usage: tunari_script play_playlist.vbs NAME [NAME ...]"
    WScript.Quit 2
End If

player.Initialize
Dim i
For i = 0 To WScript.Arguments.Count - 1
    player.AppendFileToPlaylist WScript.Arguments(i)
Next
entries = player.Nb_Playlist_Items
played = 0
WScript.Echo entries & " entries in the playlist"
If entries = 0 Then Finish
player.PlaylistPos = 0
player.Play
If player.Status = 0 Then Stopped
