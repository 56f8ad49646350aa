#!/usr/bin/env python3
"""Checks the floors of src/: which folder may include which.

core/ includes nothing of ours; platform/ only core/; nothing outside app/ includes app/;
and no two folders include each other, directly or round a longer loop.
Prints every breach and exits 1 when there is one."""
import os
import re
import sys

root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "src")
include = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/')
edges = {}
breaches = []
# Folder pairs that call each other on purpose: the launcher panel pushes Result pages, and a
# Result page hides, pins and reads the panel that hosts it.
mutual = {("launcher", "result"), ("result", "launcher")}

for folder in sorted(os.listdir(root)):
    path = os.path.join(root, folder)
    if not os.path.isdir(path):
        continue
    for directory, _, files in os.walk(path):
        for name in files:
            if not name.endswith((".h", ".cpp")):
                continue
            source = os.path.join(directory, name)
            with open(source, encoding="utf-8") as handle:
                for number, line in enumerate(handle, 1):
                    match = include.match(line)
                    if not match or match.group(1) == folder:
                        continue
                    target = match.group(1)
                    if not os.path.isdir(os.path.join(root, target)):
                        continue
                    where = f"{os.path.relpath(source, os.path.join(root, '..'))}:{number}"
                    if (folder, target) not in mutual:
                        edges.setdefault(folder, {}).setdefault(target, where)
                    if folder == "core":
                        breaches.append(f"{where}: core/ includes {target}/")
                    elif folder == "platform" and target != "core":
                        breaches.append(f"{where}: platform/ includes {target}/")
                    elif target == "app":
                        breaches.append(f"{where}: {folder}/ includes app/")

# Folder loops: a depth-first search that reports each loop once.
state = {}
stack = []


def visit(node):
    state[node] = "open"
    stack.append(node)
    for target in sorted(edges.get(node, {})):
        if state.get(target) == "open":
            loop = stack[stack.index(target):] + [target]
            steps = [f"{a}/ -> {b}/ ({edges[a][b]})" for a, b in zip(loop, loop[1:])]
            breaches.append("folders include each other: " + "; ".join(steps))
        elif target not in state:
            visit(target)
    stack.pop()
    state[node] = "done"


for folder in sorted(edges):
    if folder not in state:
        visit(folder)

for breach in breaches:
    print(breach)
sys.exit(1 if breaches else 0)
