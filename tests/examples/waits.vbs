' Used by the host's time-out case: a handler keeps the run going and nothing quits it.
Sub player_TunariMsgEvent(code)
End Sub
