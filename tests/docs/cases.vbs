' The part of the runner of docs/cases.md that does not change with the rows: the handlers,
' the helpers the rows' After expressions use, and the run of one row. tests/docs/doc_cases.py
' writes a script of this text followed by each row as code of its own (wine's VBScript has
' neither Execute nor Eval) and runs it under tunari_script.exe against the registered
' control:   tunari_script ROWS.vbs FOLDER\ HTTP
' FOLDER\ holds the files the rows name; HTTP is the test server's address. Each row prints
' one line: "ROW", its number, the script error's number (0 for none), the events heard ("|"
' where the call returned and after each 5) and the values of its After expressions, all
' separated by tabs, the values by Chr(31).
Dim W, HTTP, heard, recording, current, fives, fivesWanted, settled, ended, values, callError
W = WScript.Arguments(0)
HTTP = WScript.Arguments(1)

Sub player_TunariMsgEvent(code)
    If code = 5 Then
        If player.Status = 0 Then ended = True
    End If
    If Not recording Then Exit Sub
    heard = heard & "," & code
    If code = 5 Then
        heard = heard & ",|"
        fives = fives + 1
        If fives = fivesWanted And Not settled Then Settle
    End If
End Sub

Sub player_TunariStatus(code, value)
    If Not recording Then Exit Sub
    If value = 0 Then
        heard = heard & ",status " & code
    Else
        heard = heard & ",status " & code & " (" & value & ")"
    End If
End Sub

' The row's state is read once its last event has arrived; then playback stops, so that no
' later track end adds to what the row heard.
Sub Settle()
    settled = True
    values = Observed()
    player.Stop
End Sub

Function Shown(value)
    If VarType(value) = vbString Then
        Shown = """" & Replace(value, """", """""") & """"
    ElseIf VarType(value) = vbBoolean Then
        If value Then Shown = "True" Else Shown = "False"
    ElseIf IsEmpty(value) Then
        Shown = "Empty"
    Else
        Shown = CStr(value)
    End If
End Function

' The helpers the After expressions use.
' What GetPlaylistItem gives for the entry: part 0 its name, 1 its title, 2 its length.
Function Entry(index, part)
    Dim filename, filetitle, length
    player.GetPlaylistItem index, filename, filetitle, length
    Select Case part
    Case 0
        Entry = filename
    Case 1
        Entry = filetitle
    Case Else
        Entry = length
    End Select
End Function

Function ItemName(index)
    ItemName = Entry(index, 0)
End Function

Function ItemTitle(index)
    ItemTitle = Entry(index, 1)
End Function

Function ItemLength(index)
    ItemLength = Entry(index, 2)
End Function

' What GetCurrentPlaylistItem gives: part 0 the name, 1 the display title.
Function CurrentItem(part)
    Dim filename, filetitle
    player.GetCurrentPlaylistItem filename, filetitle
    If part = 0 Then
        CurrentItem = filename
    Else
        CurrentItem = filetitle
    End If
End Function

Function CurrentName()
    CurrentName = CurrentItem(0)
End Function

Function CurrentTitle()
    CurrentTitle = CurrentItem(1)
End Function

Function Folder()
    Folder = W
End Function

Function Local(name)
    Local = Replace(name, W, "", 1, -1, vbTextCompare)
End Function

Function Exists(name)
    Exists = CreateObject("Scripting.FileSystemObject").FileExists(W & name)
End Function

Function Lines(name)
    Dim file, text
    Set file = CreateObject("Scripting.FileSystemObject").OpenTextFile(W & name, 1)
    text = ""
    Do Until file.AtEndOfStream
        If text <> "" Then text = text & " / "
        text = text & Local(file.ReadLine)
    Loop
    file.Close
    Lines = text
End Function

Sub PlayToTheEnd()
    Dim deadline
    ended = False
    player.Play
    deadline = Timer + 15
    Do Until ended Or Timer > deadline
        WScript.Sleep 10
    Loop
End Sub

' A new engine; the row's setup follows.
Sub Begin(number)
    recording = False
    current = number
    player.Deinitialize
    player.Initialize
    player.Volume = 200
    player.Shuffle = 0
    player.Repeat = 0
    ' Reading a playlist makes its folder the current one: the files' folder, again.
    player.AppendM3UToPlaylist W & "empty.m3u"
End Sub

Sub Record(trackEnds)
    fivesWanted = trackEnds
    heard = ""
    fives = 0
    settled = False
    values = ""
    callError = 0
    recording = True
End Sub

Sub Called()
    heard = heard & ",|"
End Sub

Sub Finish()
    Dim deadline
    If fivesWanted > 0 Then
        deadline = Timer + 15
        Do Until settled Or Timer > deadline
            WScript.Sleep 10
        Loop
    Else
        WScript.Sleep 50
        Settle
    End If
    WScript.Sleep 300
    recording = False
    WScript.Echo "ROW" & vbTab & current & vbTab & callError & vbTab & heard & vbTab & values
End Sub
