"""No two modules of the programs include each other, directly or through others: a module is a
header and its source (tabsnap/capture/capture_loop.h and .cpp), and a test is no module.

    python3 no_circles.py SOURCE_ROOT
"""
import re
import sys
from pathlib import Path

root = Path(sys.argv[1])
includes = {}
for folder in ("platform", "dbf", "options", "classic", "tabsnap"):
    for path in (root / folder).rglob("*"):
        if path.suffix not in (".h", ".cpp") or path.name.endswith("_test.cpp"):
            continue
        module = str(path.relative_to(root).with_suffix(""))
        for included in re.findall(r'#include "([^"]+)\.h"', path.read_text(encoding="utf-8")):
            if included != module:
                includes.setdefault(module, set()).add(included)

circles = []
state = {}  # 1 while a module's includes are followed, 2 once all were


def follow(module, path):
    state[module] = 1
    path.append(module)
    for included in sorted(includes.get(module, ())):
        if state.get(included) == 1:
            circles.append(path[path.index(included):] + [included])
        elif included not in state:
            follow(included, path)
    path.pop()
    state[module] = 2


for module in sorted(includes):
    if module not in state:
        follow(module, [])
for circle in circles:
    print("circle: " + " -> ".join(circle))
sys.exit(1 if circles else 0)
