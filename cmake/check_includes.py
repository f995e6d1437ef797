#!/usr/bin/env python3
"""Fails when a source under src/ includes a header of a folder its library does
not depend on. The rules file has one line per library folder:
    <folder>: <folders it may include from, itself first>
as the build writes it from each folder's declared DEPS (transitively).

    check_includes.py --rules FILE --src DIR [--file FOLDER/NAME=PATH ...]

--file checks PATH as if it were the source FOLDER/NAME (used by the tests)."""

import argparse
import os
import re
import sys

from source_files import list_sources

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def read_rules(path):
    rules = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            if ":" in line:
                folder, visible = line.split(":", 1)
                rules[folder.strip()] = set(visible.split())
    return rules


def owning_folder(relative, rules):
    folder = os.path.dirname(relative)
    return folder if folder in rules else None


def violations(relative, text, rules):
    folder = owning_folder(relative, rules)
    if folder is None:
        return []
    found = []
    for match in INCLUDE.finditer(text):
        header = match.group(1)
        target = os.path.dirname(header)
        if target and target in rules and target not in rules[folder]:
            line = text.count("\n", 0, match.start()) + 1
            allowed = " ".join(sorted(rules[folder]))
            found.append(f"src/{relative}:{line}: includes {header}, but {folder} may use only: {allowed}")
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rules", required=True)
    parser.add_argument("--src", required=True)
    parser.add_argument("--file", action="append", default=[])
    args = parser.parse_args()
    rules = read_rules(args.rules)

    sources = list_sources(args.src, args.file)

    problems = []
    for relative, path in sources:
        with open(path, encoding="utf-8", errors="replace") as f:
            problems += violations(relative, f.read(), rules)
    for problem in problems:
        print(problem, file=sys.stderr)
    if problems:
        print("include check failed: add the folder to DEPS in its CMakeLists.txt if the direction is right",
              file=sys.stderr)
        return 1
    print(f"include check: {len(sources)} files follow the dependency direction")
    return 0


if __name__ == "__main__":
    sys.exit(main())
