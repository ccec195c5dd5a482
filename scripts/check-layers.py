#!/usr/bin/env python3
"""Reads the sources and fails on an include that runs up the layers, on an include circle,
on a shipped module that includes host code, and on automation types below the scripting
boundary.

The layers, lowest first (a folder may include its own headers and those of lower layers):
    sdk < core < modules < playlist < playback, playlistfiles < engine < control
A shipped module (plugins/<name>/) may include sdk/, plugins/common/ and its own folder only.
An include that must run up carries its reason on its line ("// up: ..."); at most
MAX_UPWARD of them are allowed. BSTR, VARIANT, SAFEARRAY and IDispatch appear only in
control/ and in the scripting boundary (engine/scripting.*, engine/automation.*); everything
below takes and returns ANSI buffers and plain numbers. tests/, bench/ and examples/ are not
checked.
"""
import os
import re
import sys

RANKS = {"sdk": 0, "core": 1, "modules": 2, "playlist": 3, "playback": 4, "playlistfiles": 4,
         "engine": 5, "control": 6}
MAX_UPWARD = 2
SOURCE_ENDINGS = (".h", ".c", ".cpp")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"(.*)$')
AUTOMATION = re.compile(r"\b(BSTR|VARIANT|VARIANTARG|SAFEARRAY|IDispatch)\b")
COMMENT = re.compile(r"//.*?$|/\*.*?\*/", re.DOTALL | re.MULTILINE)
AUTOMATION_BOUNDARY = ("control/", "engine/scripting.", "engine/automation.")


def sources(root):
    for folder in list(RANKS) + ["plugins"]:
        for directory, _, names in os.walk(os.path.join(root, folder)):
            for name in sorted(names):
                if name.endswith(SOURCE_ENDINGS):
                    yield os.path.relpath(os.path.join(directory, name), root).replace(os.sep, "/")


def includes(root, path):
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
        for number, line in enumerate(source, 1):
            found = INCLUDE.match(line)
            if found:
                yield number, found.group(1), found.group(2)


def automation_uses(root, path):
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
        code = COMMENT.sub(lambda comment: "\n" * comment.group(0).count("\n"), source.read())
    for number, line in enumerate(code.split("\n"), 1):
        found = AUTOMATION.search(line)
        if found:
            yield number, found.group(1)


def resolve(root, path, name):
    """The included file as a path from the root: beside the includer, else from the root."""
    beside = os.path.normpath(os.path.join(os.path.dirname(path), name)).replace(os.sep, "/")
    if os.path.exists(os.path.join(root, beside)):
        return beside
    return name


def plugin_folder(path):
    parts = path.split("/")
    return "/".join(parts[:2]) if parts[0] == "plugins" and len(parts) > 2 else None


def unit(path):
    """A header and its source file are one unit of the graph."""
    return os.path.splitext(path)[0]


def circles(graph):
    """The strongly connected parts of more than one unit (Tarjan)."""
    index, low, stack, on_stack, found = {}, {}, [], set(), []

    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for target in sorted(graph.get(node, ())):
            if target not in index:
                visit(target)
                low[node] = min(low[node], low[target])
            elif target in on_stack:
                low[node] = min(low[node], index[target])
        if low[node] == index[node]:
            part = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                part.append(member)
                if member == node:
                    break
            if len(part) > 1:
                found.append(sorted(part))

    sys.setrecursionlimit(10000)
    for node in sorted(graph):
        if node not in index:
            visit(node)
    return found


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    problems, upward, graph = [], [], {}
    for path in sources(root):
        folder = path.split("/")[0]
        plugin = plugin_folder(path)
        if not path.startswith(AUTOMATION_BOUNDARY):
            for number, name in automation_uses(root, path):
                problems.append(f"{path}:{number}: {name} below the scripting boundary (hand plain values up)")
        for number, name, rest in includes(root, path):
            target = resolve(root, path, name)
            where = f"{path}:{number}: {name}"
            target_folder = target.split("/")[0]
            if unit(target) != unit(path):
                graph.setdefault(unit(path), set()).add(unit(target))
            if plugin:
                allowed = target_folder == "sdk" or target.startswith("plugins/common/") or target.startswith(plugin + "/")
                if not allowed:
                    problems.append(f"{where}: a shipped module includes only sdk/, plugins/common/ and its own folder")
                continue
            if target_folder not in RANKS:
                if target_folder in ("plugins", "tests", "bench", "examples"):
                    problems.append(f"{where}: host code includes {target_folder}/")
                continue
            if target_folder == folder or RANKS[target_folder] < RANKS[folder]:
                continue
            if "// up:" in rest:
                upward.append(where)
            else:
                problems.append(f"{where}: runs up from {folder}/ to {target_folder}/ "
                                "(move the shared piece down, or hand it in as an argument)")
    if len(upward) > MAX_UPWARD:
        problems.append(f"{len(upward)} upward includes with a reason, at most {MAX_UPWARD} allowed: "
                        + "; ".join(upward))
    for part in circles(graph):
        problems.append("include circle: " + " -> ".join(part))
    for problem in problems:
        print(problem)
    print(f"layers: {len(upward)} upward includes with a reason, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
