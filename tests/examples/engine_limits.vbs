' Used by the case that keeps docs/script-host.md true: wine's VBScript has no ExecuteGlobal.
On Error Resume Next
ExecuteGlobal "x = 1"
WScript.Echo "ExecuteGlobal: error " & Err.Number
WScript.Quit 0
