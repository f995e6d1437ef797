"""The C++ sources the build's checks read: every .cpp and .h under a folder,
plus generated files given as RELATIVE=PATH."""
import os


def list_sources(src, extra_files):
    sources = []
    for root, _, names in os.walk(src):
        for name in sorted(names):
            if name.endswith((".cpp", ".h")):
                path = os.path.join(root, name)
                sources.append((os.path.relpath(path, src), path))
    for entry in extra_files:
        relative, path = entry.split("=", 1)
        sources.append((relative, path))
    return sources
