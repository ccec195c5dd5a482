// The host's rewrite of "function player::Event" handlers leaves string literals, regular
// expressions and comments as they are. A comment's apostrophe or quote starts no string, so
// the handler after it is still connected.
// it's the player's handler below, "function player::TunariMsgEvent(code)" in a comment
function probe() {
    /* function player::TunariStatus(code, value) in a block comment */
    // function player::TunariMsgEvent(code) in a line comment
    return "function player::TunariMsgEvent" + ' function player::TunariStatus' + /function player::Quoted"'/.source;
}

function player::TunariMsgEvent(code) {
    var source = probe.toString(), text = probe();
    var kept = text == "function player::TunariMsgEvent function player::TunariStatusfunction player::Quoted\"'" &&
               source.indexOf("/* function player::TunariStatus(code, value) in a block comment */") >= 0 &&
               source.indexOf("// function player::TunariMsgEvent(code) in a line comment") >= 0;
    WScript.Echo(kept ? "RESULT OK" : "RESULT FAILED: " + text + " / " + source);
    WScript.Quit(kept ? 0 : 1);
}

player.Initialize();
