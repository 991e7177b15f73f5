#!/usr/bin/env python3
"""What the compiler includes: every translation unit under SOURCE_FOLDER that the build compiles
(BUILD/compile_commands.json) is preprocessed with its own command line, and each #include that the preprocessor
carries out in a file under SOURCE_FOLDER (-dI: in the branches taken, after macros, however it is spaced) is one
line

  INCLUDER <tab> SPELLING <tab> PATH

INCLUDER is the file that holds the directive and PATH the file it reached, both as real paths; SPELLING is the
name between the quotes or brackets. A header read before in the unit (its guard or #pragma once keeps the
preprocessor out) is found by its spelling, as the compiler finds it; one that the compiler cannot find has the
PATH "-". Exit code 1 when a unit cannot be preprocessed for another reason.

  includes.py BUILD SOURCE_FOLDER
"""
import concurrent.futures
import functools
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile

MARKER = re.compile(r'^# \d+ "(.*)"((?: \d)*)$')
DIRECTIVE = re.compile(r'^#(?:include|include_next|import) ([<"])(.*)[>"]')
MISSING = re.compile(r'^(.*?):\d+:\d+: fatal error: (.*): No such file or directory$')
# What makes an object file or a dependency file; the unit goes to standard output instead.
DROPPED_WITH_VALUE = {"-o", "-MF", "-MT", "-MQ"}
DROPPED = {"-c", "-MD", "-MMD"}


def preprocess_command(entry):
    words = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    command = []
    words = iter(words)
    for word in words:
        if word in DROPPED_WITH_VALUE:
            next(words, None)
        elif word not in DROPPED:
            command.append(word)
    return command + ["-E", "-dI", "-o", "-"]


@functools.lru_cache
def default_folders(compiler):
    """The compiler's own folders for #include <...>, in its order."""
    done = subprocess.run([compiler, "-E", "-v", "-x", "c++", "-"], input="", capture_output=True, text=True)
    lines = done.stderr.splitlines()
    try:
        first = lines.index("#include <...> search starts here:") + 1
        return tuple(line.strip() for line in lines[first:lines.index("End of search list.")])
    except ValueError:
        return ()


def search_folders(command, directory):
    """The folders of #include "..." after the includer's own (-iquote), and of both (-I, -isystem, the
    compiler's)."""
    quoted, both = [], []
    words = iter(command)
    for word in words:
        for flag, into in (("-iquote", quoted), ("-isystem", both), ("-I", both)):
            if word.startswith(flag):
                into.append(word[len(flag):] or next(words, ""))
                break
    return ([os.path.join(directory, f) for f in quoted],
            [os.path.join(directory, f) for f in both] + list(default_folders(command[0])))


def find(includer, bracket, spelling, quoted, both):
    for folder in ([os.path.dirname(includer)] + quoted if bracket == '"' else []) + both:
        candidate = os.path.join(folder, spelling)
        if os.path.isfile(candidate):
            return os.path.realpath(candidate)
    return None


def includes_of(entry, source_folder):
    """(edges, error) of one translation unit."""
    directory = entry["directory"]
    command = preprocess_command(entry)
    quoted, both = search_folders(command, directory)
    # Only the preprocessor's own lines (markers and directives) reach this process: a unit is megabytes of text.
    with tempfile.TemporaryFile() as error_file:
        with subprocess.Popen(command, cwd=directory, stdout=subprocess.PIPE, stderr=error_file) as unit, \
                subprocess.Popen(["grep", "^#"], stdin=unit.stdout, stdout=subprocess.PIPE) as lines:
            unit.stdout.close()
            output = lines.stdout.read().decode(errors="replace")
        error_file.seek(0)
        errors = error_file.read().decode(errors="replace")
    edges, reached = [], {}
    current, pending = None, None  # the file being read; the directive whose file may be entered next

    def settle(path):
        nonlocal pending
        if pending:
            includer, bracket, spelling = pending
            if path is None:  # not entered; "..." is looked for beside its includer first
                path = (reached.get(spelling) if bracket == "<" else None) or \
                    find(includer, bracket, spelling, quoted, both) or "-"
            elif bracket == "<":
                reached[spelling] = path
            if includer.startswith(source_folder):
                edges.append((includer, spelling, path))
            pending = None

    for line in output.splitlines():
        marker = MARKER.match(line)
        if marker:
            name, flags = re.sub(r"\\(.)", r"\1", marker.group(1)), marker.group(2).split()  # \" and \\ in names
            if "1" in flags:
                settle(os.path.realpath(os.path.join(directory, name)))
            current = None if name.startswith("<") else os.path.realpath(os.path.join(directory, name))
            continue
        directive = DIRECTIVE.match(line)
        if directive:
            settle(None)
            if current:
                pending = (current, directive.group(1), directive.group(2))
    settle(None)
    if unit.returncode == 0:
        return edges, None
    # A header that the compiler could not find: the compiler's own word for the directive.
    missing = [m for m in map(MISSING.match, errors.splitlines()) if m]
    if not missing:
        return edges, f"{entry['file']}: the preprocessor failed: {errors.strip()[-1500:]}"
    return edges + [(os.path.realpath(os.path.join(directory, m.group(1))), m.group(2), "-") for m in missing], None


def main(build, source_folder):
    source_folder = os.path.realpath(source_folder) + os.sep
    with open(os.path.join(build, "compile_commands.json")) as file:
        entries = [e for e in json.load(file)
                   if os.path.realpath(os.path.join(e["directory"], e["file"])).startswith(source_folder)]
    if not entries:
        print(f"includes.py: {build}/compile_commands.json compiles nothing in {source_folder}", file=sys.stderr)
        return 1
    failed, seen = False, set()
    with concurrent.futures.ProcessPoolExecutor(max_workers=min(8, os.cpu_count() or 1)) as pool:
        for edges, error in pool.map(includes_of, entries, [source_folder] * len(entries)):
            if error:
                print(error, file=sys.stderr)
                failed = True
            for edge in edges:
                if edge not in seen:
                    seen.add(edge)
                    print("\t".join(edge))
    return 1 if failed else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2]))
