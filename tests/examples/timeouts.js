// Used by the host's time-out cases: the first argument says what the script is doing when
// the time-out passes; none of them would end within the test's own limit.
var how = WScript.Arguments.Count > 0 ? WScript.Arguments(0) : "";
if (how == "sleep") WScript.Sleep(60000);
if (how == "loop") for (;;) {}
if (how == "handler") {
    // The event of Initialize arrives inside the call, so the loop runs inside it.
    function player::TunariMsgEvent(code) { for (;;) {} }
    player.Initialize();
}
WScript.Echo("not interrupted");
WScript.Quit(0);
