#!/usr/bin/env python3
"""Finds the sources a unity build would let change each other's meaning.

A unity build (cmake/OrvelTargets.cmake) compiles several sources of a folder as one file. Names that
each source keeps to itself (an anonymous namespace, `static`, a macro, a `using namespace`, the X11
headers' macros) then reach
the sources after it in the same batch. Two such names that are the same thing fail to compile, but a
helper whose name a later source of the batch also uses may silently join an overload set or win a
lookup there and change what that source calls. This lists, for each batch of a configured build
folder, every source-local name of one source that a later source of the batch also uses as a word;
one source of each pair is then named in cmake/OrvelUnityApart.cmake and compiled alone. (A later
source's own helper that meets a declaration of an earlier source's headers is the compiler's to find:
the same signature twice is an ambiguous call.)

  scripts/check_unity_batches.py <build folder>    exit status 1 when a pair is found

Needs Universal Ctags (Debian's universal-ctags package).
"""
import json
import pathlib
import re
import shutil
import subprocess
import sys

WORD = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")
USING_NAMESPACE = re.compile(r"^\s*using\s+namespace\s+([A-Za-z_][A-Za-z0-9_:]*)\s*;", re.M)
# System headers whose macros (None, Status, True, Bool, ...) break the headers of any source after them.
MACRO_HEADERS = re.compile(r"^\s*#\s*include\s*<(X11/|GL/glx|gdk/gdkx)", re.M)
COMMENT = re.compile(r"//[^\n]*|/\*.*?\*/", re.S)


def batches(build):
    """Each unity source CMake generated: the paths of the sources it includes, in order."""
    found = []
    for unity in sorted(pathlib.Path(build).glob("**/CMakeFiles/*.dir/Unity/unity_*")):
        if unity.suffix not in (".c", ".cxx"):
            continue
        sources = re.findall(r'^#include "([^"]+)"', unity.read_text(), re.M)
        if len(sources) > 1:
            found.append((unity, sources))
    return found


def local_names(sources):
    """For each source, the names it keeps to itself: anonymous-namespace and static entities, macros,
    and the namespaces it opens with `using namespace` (as "using namespace X")."""
    names = {source: set() for source in sources}
    out = subprocess.run(
        [shutil.which("ctags-universal") or "ctags", "--output-format=json", "--fields=+sKZF", "--c++-kinds=+d-l", "-o", "-", *sorted(sources)],
        check=True, capture_output=True, text=True).stdout
    for line in out.splitlines():
        tag = json.loads(line)
        if tag.get("_type") != "tag" or tag.get("kind") == "namespace" or tag.get("path") not in names:
            continue
        scope = tag.get("scope", "")
        # A member of a source-local class is left out: the class's own name carries the clash.
        member = tag.get("scopeKind") in ("class", "struct", "union", "enum")
        if tag.get("kind") == "macro" or (not member and ("__anon" in scope or tag.get("file"))):
            names[tag["path"]].add(tag["name"])
    for source in sources:
        text = COMMENT.sub(" ", pathlib.Path(source).read_text(errors="replace"))
        for ns in USING_NAMESPACE.findall(text):
            names[source].add("using namespace " + ns)
        if MACRO_HEADERS.search(text):
            names[source].add("the X11 headers' macros")
    return names


def words(source, cache):
    if source not in cache:
        text = COMMENT.sub(" ", pathlib.Path(source).read_text(errors="replace"))
        cache[source] = set(WORD.findall(text))
    return cache[source]


def main():
    if len(sys.argv) != 2:
        print("usage: check_unity_batches.py <build folder>", file=sys.stderr)
        return 2
    found = batches(sys.argv[1])
    local = local_names({source for _, sources in found for source in sources})
    word_cache = {}
    pairs = []
    for unity, sources in found:
        for i, earlier in enumerate(sources):
            for later in sources[i + 1:]:
                hits = sorted(n for n in local[earlier]
                              if " " in n or n in words(later, word_cache))
                if hits:
                    pairs.append((earlier, later, hits))
    for earlier, later, hits in pairs:
        print(f"{earlier} and {later} (in this order): {', '.join(hits)}")
    return 1 if pairs else 0


if __name__ == "__main__":
    sys.exit(main())
