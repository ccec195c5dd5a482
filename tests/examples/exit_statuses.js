// Used by the host's exit-status cases: the first argument says how the script ends.
var how = WScript.Arguments.Count > 0 ? WScript.Arguments(0) : "";
if (how == "quit") WScript.Quit(5);
if (how == "error") nothingIsCalledThis();
WScript.Echo("finished");
