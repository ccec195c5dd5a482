' Used by the case that keeps docs/script-host.md true: wine's VBScript has neither Execute,
' nor ExecuteGlobal, nor Eval.
Dim errors, value
On Error Resume Next
Execute "value = 1"
errors = Err.Number
Err.Clear
ExecuteGlobal "value = 1"
errors = errors & " " & Err.Number
Err.Clear
value = Eval("1")
errors = errors & " " & Err.Number
WScript.Echo "Execute, ExecuteGlobal, Eval: errors " & errors
WScript.Quit 0
