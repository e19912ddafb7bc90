#!/usr/bin/python3
"""Reads the running tavrelin window over AT-SPI, as a screen reader does,
and checks what it finds: the window a frame, the table's columns named, a
row's cells with its state, name and folder as their description, and the
batch bar named. Usage: atspi_read.py MOVIE_FOLDER"""
import sys
import time

import pyatspi


def find_app():
    for _ in range(300):
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == "Tavrelin" and app.childCount > 0:
                return app
        time.sleep(0.2)
    sys.exit("no Tavrelin window on the accessibility bus")


def nodes(node):
    yield node
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from nodes(child)


folder = sys.argv[1]
app = find_app()
window = app.getChildAtIndex(0)
failures = []
if window.getRoleName() != "frame" or window.name != "Tavrelin \u2014 Lossless":
    failures.append(f"window: {window.getRoleName()} {window.name!r}")
every = list(nodes(window))
headers = [n.name for n in every if n.getRoleName() == "table column header"]
if headers != ["Name", "Status"]:
    failures.append(f"column headers: {headers}")
cells = [(n.name, n.description) for n in every if n.getRoleName() == "table cell"]
for expected in [("a.mov", f"READY, a.mov, {folder}"), ("READY", f"READY, a.mov, {folder}")]:
    if expected not in cells:
        failures.append(f"no cell {expected} among {cells}")
if not any(n.getRoleName() == "progress bar" and n.name == "Batch progress" for n in every):
    failures.append("no progress bar named 'Batch progress'")
if not any(n.getRoleName() == "image" and n.name == "Tavrelin" for n in every):
    failures.append("the header's icon is not named")
for failure in failures:
    print(failure)
sys.exit(1 if failures else 0)
