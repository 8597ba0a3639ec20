#!/usr/bin/python3
"""The component's own layering, for what include roots cannot catch.

Every library has its own include root, so a quoted include of a library the target does not
link fails to compile. What still compiles is a relative path that climbs out of the folder
("../../platform/...") and a system header of a library the component must never touch
directly (Qt, SQLite, libpq, ICU, OpenSSL, Windows). This check fails on either, and on a
quoted include whose library is not one the file's folder links (so a folder that adds an
include root by hand is caught too).

usage: check_includes.py SOURCE_ROOT"""
import os
import re
import sys

ROOT = sys.argv[1]
SRC = os.path.join(ROOT, "src")
# What the component may see beside its own folders: the runtime, the containers and the
# forms model (not its renderers).
PLATFORM_ALLOWED = {"com", "nvx", "forms"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)
LINK = re.compile(r"target_link_libraries\(\s*(\w+)([^)]*)\)", re.S)


def links_of_folders():
    """folder -> the src folders it links (transitively), read from the CMake files."""
    direct = {}
    for d in sorted(os.listdir(SRC)):
        cm = os.path.join(SRC, d, "CMakeLists.txt")
        if not os.path.isfile(cm):
            continue
        deps = set()
        for m in LINK.finditer(open(cm, encoding="utf-8").read()):
            for word in m.group(2).split():
                if word.startswith("qel_"):
                    deps.add(word[4:])
        direct[d] = deps
    closed = {}
    for d in direct:
        seen, todo = set(), [d]
        while todo:
            x = todo.pop()
            for y in direct.get(x, ()):
                if y in direct and y not in seen:
                    seen.add(y)
                    todo.append(y)
        closed[d] = seen | {d}
    return closed


def main():
    folders = links_of_folders()
    problems = []
    for d, allowed in folders.items():
        for base, _, files in os.walk(os.path.join(SRC, d)):
            for name in files:
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.join(base, name)
                rel = os.path.relpath(path, ROOT)
                for kind, inc in INCLUDE.findall(open(path, encoding="utf-8").read()):
                    if kind == "<":
                        # Standard C++ headers have no extension and no folder.
                        if "/" in inc or "." in inc:
                            problems.append(f"{rel}: system header <{inc}>")
                        continue
                    if inc.startswith("..") or inc.startswith("/"):
                        problems.append(f'{rel}: "{inc}" climbs out of the include roots')
                        continue
                    top = inc.split("/", 1)[0]
                    if "/" not in inc:
                        problems.append(f'{rel}: "{inc}" without its library folder')
                    elif top in PLATFORM_ALLOWED and not inc.startswith("forms/qt/"):
                        continue
                    elif top not in allowed:
                        problems.append(f'{rel}: "{inc}" is outside what src/{d} links')
    for p in problems:
        print(p)
    print(f"check_includes: {len(problems)} problem(s)")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
