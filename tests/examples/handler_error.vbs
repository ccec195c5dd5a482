' Used by the host's handler-error case: the handler of Initialize's event 1 fails.
Sub player_TunariMsgEvent(code)
    Err.Raise 5, "handler", "the handler failed"
End Sub
player.Initialize
