#!/usr/bin/env python3
"""Runs every row of docs/cases.md through the script host and compares what happened with
what the row says; then checks that docs/events.md's order of events and each member section
of docs/scripting.md say what the rows say.

Usage: doc_cases.py SOURCE_DIR BUILD_DIR PREFIX SHIPPED_INSTALL TEST_INSTALL

The rows run in the wine prefix PREFIX, in one run of tunari_script.exe (tests/docs/cases.vbs)
per installation: SHIPPED_INSTALL holds the control with the shipped modules, TEST_INSTALL the
control with IN_RIFF.DLL, out_zk.dll and the test decoder (for the rows "without IN_MPEG.DLL").
Each run registers its installation first. Exits 1 and prints every difference when a row,
or a document checked against the rows, disagrees.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

SOURCE, BUILD, PREFIX, SHIPPED, TEST_INSTALL = sys.argv[1:6]
# The prefix's kind and the loader of the build tree's bitness (its wine-env, which
# scripts/ctest-wine.sh exports): a 64-bit control is registered by the 64-bit regsvr32.
WINEARCH = os.environ.get("WINEARCH", "win32")
WINE = os.environ.get("TUNARI_WINE", "wine")
DOCS = os.path.join(SOURCE, "docs")
FIELD = "\x1f"
ERROR_NAMES = {"438": "DISP_E_MEMBERNOTFOUND", "450": "DISP_E_BADPARAMCOUNT"}


def cells(line):
    """The cells of a markdown table row, with "\\|" kept inside a cell as "|"."""
    parts = line.strip().strip("|").replace("\\|", "\x00").split("|")
    return [part.strip().replace("\x00", "|") for part in parts]


def table_after(text, heading):
    """The rows (as cell lists) of the table whose header line starts with heading."""
    lines = text.splitlines()
    start = next(i for i, line in enumerate(lines) if line.startswith(heading))
    rows, seen = [], False
    for line in lines[start:]:
        if line.startswith("|"):
            seen = True
            rows.append(cells(line))
        elif seen:
            break
    return rows[2:]


def unquote(cell):
    return cell[1:-1] if len(cell) >= 2 and cell[0] == "`" and cell[-1] == "`" else cell


def events(cell):
    """An Events cell as groups of items: "1, 4 | 3" -> [["1", "4"], ["3"]]; "none" -> []."""
    if cell == "none":
        return []
    return [[item.strip() for item in group.split(",")] for group in cell.split("|")]


def heard_groups(text):
    """What the runner heard ("1,4,|,3,|") as groups of items, empty groups left out."""
    groups, group = [], []
    for item in text.split(","):
        if item == "|":
            if group:
                groups.append(group)
            group = []
        elif item:
            group.append(item)
    if group:
        groups.append(group)
    return groups


def shown(groups):
    return " | ".join(", ".join(group) for group in groups) or "none"


AFTER = re.compile(r'`([^`]+)` = ("(?:[^"]|"")*"|-?\d+|True|False)')


# The words of a Before cell that stand for one step each.
STEPS = {
    "a new engine": "",
    "Repeat on": "player.Repeat = 1",
    "Shuffle on": "player.Shuffle = 1",
    "playing": "player.Play : WScript.Sleep 30",
    "paused": "player.Play : player.Pause",
    "stopped": "player.Play : player.Stop",
    "played to its end": "PlayToTheEnd",
}


def before_setup(text):
    """The VBScript that brings a new engine into the state a Before cell names, and whether
    the row runs in the installation without IN_MPEG.DLL."""
    steps, test_install = [], False
    for part in [part.strip() for part in text.split(",")]:
        counted = re.fullmatch(r"(\d+) files?", part)
        at = re.fullmatch(r"at (-?\d+)", part)
        if part in STEPS:
            steps += [STEPS[part]] if STEPS[part] else []
        elif counted:
            steps += [f'player.AppendFileToPlaylist "tone{n}.wav"' for n in range(1, int(counted.group(1)) + 1)]
        elif re.fullmatch(r"[\w%.\\-]+\.(wav|mp3|xyz|trk|m3u|pls)", part):
            steps.append(f'player.AppendFileToPlaylist "{part}"')
        elif at:
            steps.append(f"player.PlaylistPos = {at.group(1)}")
        elif part == "without IN_MPEG.DLL":
            test_install = True
        else:
            raise ValueError(f"docs/cases.md: a Before the tests do not know: {part!r} in {text!r}")
    return " : ".join(steps), test_install


class Case:
    def __init__(self, number, row):
        if len(row) != 6:
            raise ValueError(f"docs/cases.md row {number}: {len(row)} cells, not 6: {row}")
        self.number = number
        self.what, self.before, call, self.result, self.events, after = row
        self.setup, self.test_install = before_setup(self.before)
        self.call = "" if call == "(the track ends)" else unquote(call)
        self.expected = events(self.events)
        self.after = AFTER.findall(after)
        if after and not self.after:
            raise ValueError(f"docs/cases.md row {number}: After not read: {after}")
        if self.result != "no error" and not re.fullmatch(r"error \d+", self.result):
            raise ValueError(f"docs/cases.md row {number}: Result {self.result!r}")
        self.fives = sum(group.count("5") for group in self.expected)
        self.variables = sorted(set(re.findall(r"\b([a-z]\w*)\b", re.sub(r'"[^"]*"', "", self.call))) -
                                {"player", "and", "or", "not"})

    def code(self):
        """The row as VBScript: its setup, its call and its After expressions, each a procedure."""
        n = self.number
        lines = [f"Sub Setup{n}()"] + [f"    {v} = Empty" for v in self.variables]
        lines += [f"    {step}" for step in self.setup.split(" : ") if step] + ["End Sub",
                  f"Sub Call{n}()", "    On Error Resume Next", f"    {self.call}",
                  "    callError = Err.Number", "End Sub", f"Function After{n}()",
                  "    Dim text, value", "    On Error Resume Next", '    text = ""']
        for expression, _ in self.after:
            lines += ["    value = Empty", "    Err.Clear", f"    value = {expression}",
                      '    If Err.Number <> 0 Then value = "error " & Err.Number & " in the expression"',
                      "    text = text & Chr(31) & Shown(value)"]
        lines += [f"    After{n} = text", "End Function"]
        return lines

    def run(self):
        n = self.number
        steps = [f"Begin {n}", f"Setup{n}", f"Record {self.fives}"]
        if self.call:
            steps += [f"Call{n}", "Called"]
        return steps + ["Finish"]

    def title(self):
        return f"row {self.number} ({self.what}; {self.before}; {self.call or 'the track ends'})"


def read_cases():
    text = open(os.path.join(DOCS, "cases.md"), encoding="utf-8").read()
    return [Case(i + 1, row) for i, row in enumerate(table_after(text, "| Member or sequence |"))]


def make_files(folder):
    def tone(name, seconds, frequency):
        subprocess.run(["sox", "-n", "-r", "22050", "-c", "1", "-b", "16", os.path.join(folder, name),
                        "synth", str(seconds), "sine", str(frequency), "vol", "0.5"], check=True)
    for n in range(1, 6):
        tone(f"tone{n}.wav", 2, 300 + 100 * n)
    tone("my_song%20live.wav", 2, 900)
    os.makedirs(os.path.join(folder, "sub"))
    shutil.copy(os.path.join(folder, "tone3.wav"), os.path.join(folder, "sub", "tone3.wav"))
    chord = os.path.join(folder, "chord.wav")
    subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", "-b", "16", chord, "synth", "3",
                    "sine", "261.63", "sine", "329.63", "channels", "2", "vol", "0.3"], check=True)
    subprocess.run(["lame", "--quiet", "-b", "160", "--cbr", "--add-id3v2", "--tt", "C major chord",
                    "--ta", "TunariX demo", "--tl", "Generated tones", "--ty", "2024", "--tg", "Electronic",
                    chord, os.path.join(folder, "chord.mp3")], check=True)
    os.remove(chord)
    texts = {
        "unknown.xyz": "not audio\r\n",
        "empty.m3u": "",
        "with-missing.m3u": "tone1.wav\r\nmissing.wav\r\ntone2.wav\r\n",
        "missing-only.m3u": "missing.wav\r\n",
        "missing-only.pls": "[playlist]\r\nFile1=missing.wav\r\nNumberOfEntries=1\r\nVersion=2\r\n",
        "list.txt": "#EXTM3U\r\n#EXTINF:2,Second\r\ntone2.wav\r\n",
        "stations.txt": "[playlist]\r\nFile1=tone1.wav\r\nTitle1=First\r\nLength1=2\r\nNumberOfEntries=1\r\nVersion=2\r\n",
        os.path.join("sub", "sub.m3u"): "tone3.wav\r\n",
        "refuse.trk": "result=-31337\n",
        "launch.trk": "launch=http://example.org/more\n",
        "status.trk": "status=7,99\n",
        "started.trk": "status=210,5\n",
    }
    for name, text in texts.items():
        with open(os.path.join(folder, name), "w", newline="") as file:
            file.write(text)


def wine_name(path):
    return "Z:" + path.replace("/", "\\")


def run_installation(install, cases, folder, http, environment):
    """Registers the installation, runs its cases and returns {number: (error, heard, values)}."""
    subprocess.run([WINE, "regsvr32", "/s", wine_name(os.path.join(install, "TunariX.DLL"))],
                   env=environment, check=True, stdin=subprocess.DEVNULL)
    script = os.path.join(folder, "rows.vbs")
    variables = sorted({v for case in cases for v in case.variables})
    lines = open(os.path.join(SOURCE, "tests", "docs", "cases.vbs"), encoding="utf-8").read().splitlines()
    if variables:
        lines.append("Dim " + ", ".join(variables))
    for case in cases:
        lines += case.code()
    lines += ["Function Observed()", "    Select Case current"]
    for case in cases:
        lines += [f"    Case {case.number}", f"        Observed = After{case.number}()"]
    lines += ["    End Select", "End Function"]
    for case in cases:
        lines += case.run()
    lines += ["player.Deinitialize", "WScript.Quit 0"]
    with open(script, "w", encoding="latin-1", newline="\r\n") as file:
        file.write("\n".join(lines) + "\n")
    command = [WINE, os.path.join(BUILD, "bin", "tunari_script.exe"), "--timeout", "600",
               wine_name(script), wine_name(folder) + "\\", http]
    run = subprocess.run(command, env=environment, cwd=folder, stdin=subprocess.DEVNULL,
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace")
    results = {}
    for line in run.stdout.splitlines():
        fields = line.rstrip("\r").split("\t")
        if fields[0] != "ROW" or len(fields) != 5:
            print(line)
            continue
        number, error, heard, values = fields[1:]
        results[int(number)] = (error, heard, values.split(FIELD)[1:] if values else [])
    if run.returncode != 0:
        raise RuntimeError(f"the cases of {install} did not run to their end (exit {run.returncode})")
    return results


def compare(case, result):
    error, heard, values = result
    problems = []
    seen_result = "no error" if error == "0" else f"error {error}"
    if seen_result != case.result:
        problems.append(f"Result: the script saw {seen_result}, the row says {case.result}")
    groups = heard_groups(heard)
    if groups != case.expected:
        problems.append(f"Events: the handlers heard {shown(groups)}, the row says {case.events}")
    for (expression, expected), value in zip(case.after, values):
        if value != expected:
            problems.append(f"After: `{expression}` is {value}, the row says {expected}")
    if len(values) != len(case.after):
        problems.append(f"After: {len(values)} values read, {len(case.after)} expected")
    return problems


def check_documents(cases):
    """The order of events in events.md and each member section of scripting.md against the rows."""
    problems = []
    sequences = {(case.what, case.events) for case in cases if not re.fullmatch(r"`\w+`", case.what)}
    text = open(os.path.join(DOCS, "events.md"), encoding="utf-8").read()
    ordered = {(row[0], row[1]) for row in table_after(text, "| Sequence | Events |")}
    for what, order in sorted(ordered - sequences):
        problems.append(f"events.md: the order \"{what}: {order}\" is not a row of cases.md")
    for what, order in sorted(sequences - ordered):
        problems.append(f"events.md: the row \"{what}: {order}\" of cases.md is missing from the order of events")

    scripting = open(os.path.join(DOCS, "scripting.md"), encoding="utf-8").read()
    sections = re.split(r"^### ", scripting, flags=re.M)[1:]
    members = {}
    for section in sections:
        name = re.match(r"`(\w+)`", section)
        if name:
            members[name.group(1)] = section
    # A row belongs to the members that begin its first cell ("`Play`", "`Play`, the entry
    # starts", "`PlaylistSort`, `PlaylistRandomize`"); what a member fires is what its rows
    # hear inside the call.
    rows = {}
    for case in cases:
        for member in re.match(r"((?:`\w+`(?:, )?)*)", case.what).group(1).replace("`", "").split(", "):
            if member:
                rows.setdefault(member, []).append(case)
    for member, section in sorted(members.items()):
        if member not in rows:
            problems.append(f"cases.md has no row for `{member}`")
            continue
        documented = set(re.findall(r"\*\*(\d+)\*\*", section))
        heard = {item for case in rows[member] if case.call and case.expected
                 for item in case.expected[0] if item.isdigit()}
        for code in sorted(heard - documented, key=int):
            problems.append(f"scripting.md: `{member}` fires event {code} in cases.md, its section does not say so")
        for code in sorted(documented - heard, key=int):
            problems.append(f"scripting.md: `{member}` says it fires event {code}, no row of cases.md shows it")
        for error in sorted({case.result for case in rows[member] if case.result != "no error"}):
            name = ERROR_NAMES.get(error.split()[1], "")
            if f"`{name}`" not in section:
                problems.append(f"scripting.md: `{member}` gives {error} in cases.md, its section does not name `{name}`")
    for member in sorted(set(rows) - set(members)):
        if not any(re.fullmatch(r"`\w+`", case.what) for case in rows[member]):
            continue
        problems.append(f"cases.md: `{member}` has no section in scripting.md")
    return problems


def main():
    cases = read_cases()
    problems = check_documents(cases)
    folder = tempfile.mkdtemp(prefix="doc-cases-")
    server = None
    environment = dict(os.environ, WINEPREFIX=PREFIX, WINEARCH=WINEARCH, WINEDEBUG="-all",
                       TUNARI_TEST_DECODER_TRACK_FILES="1")
    for name in ("http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY"):
        environment.pop(name, None)
    try:
        make_files(folder)
        with open(os.path.join(folder, "alsa.conf"), "w") as file:
            file.write('pcm.!default {\n  type file\n  slave { pcm { type null } }\n'
                       f'  file "|cat >> {folder}/capture.raw"\n  format "raw"\n}}\n')
        environment["ALSA_CONFIG_PATH"] = os.path.join(folder, "alsa.conf")
        port_file = os.path.join(folder, "server")
        server = subprocess.Popen([sys.executable, os.path.join(SOURCE, "tests", "support", "http_server.py"),
                                   port_file])
        for _ in range(100):
            if os.path.exists(port_file):
                break
            time.sleep(0.1)
        port = open(port_file).read().split()[0]
        results = {}
        for install, rows in ((SHIPPED, [c for c in cases if not c.test_install]),
                              (TEST_INSTALL, [c for c in cases if c.test_install])):
            results.update(run_installation(install, rows, folder, f"http://127.0.0.1:{port}", environment))
        for case in cases:
            if case.number not in results:
                problems.append(f"{case.title()}: did not run")
                continue
            problems += [f"{case.title()}: {problem}" for problem in compare(case, results[case.number])]
    finally:
        if server:
            server.terminate()
            server.wait()
        shutil.rmtree(folder, ignore_errors=True)
    for problem in problems:
        print("DIFFERS", problem)
    print(f"{len(cases)} rows of docs/cases.md run; {len(problems)} differences")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
