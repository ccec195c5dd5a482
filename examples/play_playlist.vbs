' play_playlist.vbs: plays a playlist through the TunariX control from the Windows script
' host, the way examples/player (tunari_play.exe) does from a program of its own.
'     cscript //nologo play_playlist.vbs NAME [NAME ...]
' NAME: audio files, .m3u and .pls playlists, http:// addresses. Register the control first
' (regsvr32 TunariX.DLL); its decoder and output modules live in Plugins beside it.
'
' Why this script polls: the control learns that a track has ended from a message its
' decoder posts to the control's hidden window, and only a thread that dispatches window
' messages delivers it. A web page (the browser's message loop) or an application form
' runs such a loop: there the control moves to the next entry by itself and fires its
' events (2, 4, then 1 and 5) to handlers connected to it. A script host dispatches no
' messages while a script runs - wine's WScript.Sleep does not (wine 8's cscript has no
' WScript.Sleep at all: error 445), and wine's cscript cannot connect event handlers
' (WScript.ConnectObject is not implemented) - so the track end never arrives here.
' This script therefore polls Status, PlaylistPos, Position and Length, and when the
' entry playing has played out it moves on itself with NextTrack, as the message loop
' would have done for it.
Option Explicit

Dim player, i, entries, lastPosition, sameSince, shownEntry, ended

If WScript.Arguments.Count = 0 Then
    WScript.Echo "usage: cscript //nologo play_playlist.vbs NAME [NAME ...]"
    WScript.Quit 2
End If

Set player = CreateObject("TunariX.ITunariActiveX")
player.Initialize
For i = 0 To WScript.Arguments.Count - 1
    player.AppendFileToPlaylist WScript.Arguments(i)
Next
entries = player.Nb_Playlist_Items
WScript.Echo entries & " entries in the playlist"
If entries = 0 Then
    player.Deinitialize
    WScript.Echo "result: nothing to play"
    WScript.Quit 3
End If

player.PlaylistPos = 0
player.Play
shownEntry = -1
lastPosition = -1
sameSince = Timer
ended = False
Do While Not ended
    If player.PlaylistPos <> shownEntry Then
        shownEntry = player.PlaylistPos
        WScript.Echo "now playing: " & CurrentTitle() & " (" & player.Length & " s)"
    End If
    If player.Position <> lastPosition Then
        lastPosition = player.Position
        sameSince = Timer
        WScript.Echo "  " & lastPosition & " / " & player.Length & " s"
    End If
    ' Played out: the clock stands still (Position counts whole seconds, so it moves at
    ' least once a second while audio plays); a start that failed leaves it stopped.
    If player.Status = 0 Or Abs(Timer - sameSince) > 1.5 Then
        If player.PlaylistPos >= entries - 1 Then
            ended = True
        Else
            If player.Status = 0 Then
                player.PlaylistPos = player.PlaylistPos + 1
                player.Play
            Else
                player.NextTrack ' while playing, NextTrack starts the next entry
            End If
            lastPosition = -1
            sameSince = Timer
        End If
    Else
        Wait 0.25
    End If
Loop

player.Stop
player.Deinitialize
WScript.Echo "result: played " & entries & " entries"
WScript.Quit 0

Function CurrentTitle()
    Dim filename, filetitle
    player.GetCurrentPlaylistItem filename, filetitle
    CurrentTitle = filetitle
End Function

' WScript.Sleep where the host has it; otherwise (wine) wait on the clock.
Sub Wait(seconds)
    Dim start
    On Error Resume Next
    WScript.Sleep Int(seconds * 1000)
    If Err.Number = 0 Then Exit Sub
    Err.Clear
    On Error GoTo 0
    start = Timer
    Do While Timer >= start And Timer - start < seconds
    Loop
End Sub
