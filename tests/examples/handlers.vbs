' VBScript handlers connected by tunari_script: a playlist whose middle entry no module
' plays. The engine skips it by itself; the handlers must hear the events in the documented
' order, and may call the control's members (with [out] parameters) while they run.
' Argument: the folder with the test files.
Option Explicit
Dim heard, titles
heard = ""
titles = ""

Sub player_TunariMsgEvent(code)
    Dim filename, filetitle
    If heard <> "" Then heard = heard & ","
    heard = heard & code
    If code = 4 Then
        player.GetCurrentPlaylistItem filename, filetitle
        titles = titles & filetitle & ";"
    End If
    If code = 5 And player.Status = 0 And player.PlaylistPos = player.Nb_Playlist_Items - 1 Then Check
End Sub

Sub player_TunariStatus(code, value)
    heard = heard & ",status " & code & " " & value
End Sub

Sub Check()
    Dim expected
    expected = "1,4,2,101,102,1,5,2,4,1,5,1,5"
    player.Deinitialize
    If heard <> expected Then
        WScript.Echo "RESULT FAILED: heard " & heard & ", expected " & expected
        WScript.Quit 1
    End If
    If titles <> "1. first;3. second;" Then
        WScript.Echo "RESULT FAILED: titles at the starts: " & titles
        WScript.Quit 1
    End If
    WScript.Echo "RESULT OK"
    WScript.Quit 0
End Sub

player.Initialize
player.AppendFileToPlaylist WScript.Arguments(0) & "\mixed.m3u"
heard = ""
player.Play
