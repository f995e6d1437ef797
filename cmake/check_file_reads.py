#!/usr/bin/env python3
"""Fails when a source under src/ reads a file or a network answer without a
size cap. Files go through core/regular_file.h (readRegularFile,
openRegularFile: regular files only, of a bounded size); network answers
through core/response_body.h (capResponseBody, readCappedBody). A read that is
bounded some other way (a compiled-in resource, a stream drained chunk by
chunk) says why in a comment starting with "bounded:" on the same line or at
most three lines above it.

    check_file_reads.py --src DIR [--file NAME=PATH ...]

--file checks PATH as if it were the source NAME under DIR (used by the tests)."""

import argparse
import re
import sys

from source_files import list_sources

UNCAPPED = [
    (re.compile(r"(\.|->)\s*readAll\s*\(\s*\)"), "readAll()"),
    (re.compile(r"(\.|->)\s*open\s*\([^;]*\b(QIODevice|QFile|QIODeviceBase)::(ReadOnly|ReadWrite)"), "open() for reading"),
    (re.compile(r"\bstd::(i|)fstream\b"), "std::ifstream"),
    (re.compile(r"\bfopen\s*\("), "fopen()"),
]
MARKER = re.compile(r"//\s*bounded:")
EXEMPT = {"core/regular_file.cpp", "core/response_body.cpp"}
REACH = 3


def strip_comment(line):
    # Good enough for this code base: no "//" inside string literals on read lines.
    index = line.find("//")
    return line if index < 0 else line[:index]


def violations(relative, text):
    if relative in EXEMPT:
        return []
    lines = text.split("\n")
    found = []
    for number, line in enumerate(lines, 1):
        code = strip_comment(line)
        for pattern, what in UNCAPPED:
            if not pattern.search(code):
                continue
            window = lines[max(0, number - 1 - REACH):number]
            if any(MARKER.search(candidate) for candidate in window):
                continue
            found.append(f"src/{relative}:{number}: {what} without a size cap")
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--src", required=True)
    parser.add_argument("--file", action="append", default=[])
    args = parser.parse_args()

    sources = list_sources(args.src, args.file)

    problems = []
    for relative, path in sources:
        with open(path, encoding="utf-8", errors="replace") as f:
            problems += violations(relative, f.read())
    for problem in problems:
        print(problem, file=sys.stderr)
    if problems:
        print("read check failed: read files with readRegularFile/openRegularFile (core/regular_file.h) and "
              "network answers with readCappedBody (core/response_body.h), or say why the read is bounded "
              "in a \"// bounded: ...\" comment", file=sys.stderr)
        return 1
    print(f"read check: {len(sources)} files read with a size cap")
    return 0


if __name__ == "__main__":
    sys.exit(main())
