# SPDX-License-Identifier: GPL-3.0-or-later
"""The window while its drive D is unplugged and plugged back, read through the AT-SPI bus as a
screen reader reads it (run it through tests/support/xdesktop.sh): with the " Status " tab
current the page shows D's audio CD, then "No disc is found." while D is away, with D still the
chosen entry of the drive list, then the CD again once D is back."""
import json
import os
import subprocess
import sys
import tempfile
import time

import pyatspi
from gi.repository import GLib

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from atspi_bus import DEADLINE, find_application, walk  # noqa: E402

PROGRAM = sys.argv[1]
# Late enough for the window to be up and on the bus, and its Status tab current, before D goes.
UNPLUG_MS, REPLUG_MS = 9000, 15000
PROFILE = {
    "timing": "realistic",
    "drives": [
        {"letter": "D", "family": "VKD-M07",
         "disc": {"type": "CD-ROM", "tracks": [{"type": "audio", "length": 17250}]},
         "unplugAfterMs": UNPLUG_MS, "replugAfterMs": REPLUG_MS},
        {"letter": "E", "family": "VKD-M09", "disc": {"type": "BD-R"}},
    ],
}


def showing_labels(app):
    return {(node.name or "").strip() for node in walk(app)
            if node.getRoleName() == "label" and node.getState().contains(pyatspi.STATE_SHOWING)}


def drive_list(app):
    """The drive list's name (its chosen entry) and its entries."""
    end = time.monotonic() + DEADLINE
    while True:
        try:
            for node in walk(app):
                name = node.name or ""
                if node.getRoleName() == "combo box" and name.startswith(("D : ", "E : ")):
                    return name, [item.name for item in walk(node)
                                  if item.getRoleName() == "list item"]
            return None, []
        except GLib.GError:
            if time.monotonic() > end:
                raise
            time.sleep(0.3)


def wait_for(app, what, predicate, until):
    labels = set()
    while time.monotonic() < until:
        try:
            labels = showing_labels(app)
        except GLib.GError:
            # The window does not answer while a tick waits for a disc that spins up (a second
            # at a time, as the status page does): ask again.
            time.sleep(0.3)
            continue
        if predicate(labels):
            return labels
        time.sleep(0.3)
    raise AssertionError(f"{what}: not seen in time; showing {sorted(labels)}")


def main():
    failures = []
    with tempfile.TemporaryDirectory(prefix="halvern-hotplug-") as folder:
        profile = os.path.join(folder, "unplug.json")
        with open(profile, "w", encoding="utf-8") as f:
            json.dump(PROFILE, f)
        env = dict(os.environ, LC_ALL="C.UTF-8", LANG="C.UTF-8")
        started = time.monotonic()
        process = subprocess.Popen([PROGRAM, "--emulate=" + profile], env=env,
                                   stdin=subprocess.DEVNULL)
        try:
            app = find_application(process.pid)
            tab = next(node for node in walk(app)
                       if node.getRoleName() == "page tab" and node.name.strip() == "Status")
            tab.queryAction().doAction(0)
            unplugged = started + UNPLUG_MS / 1000.0
            replugged = started + REPLUG_MS / 1000.0
            try:
                wait_for(app, "the CD before D leaves",
                         lambda labels: {"Disc Type", "CD-ROM"} <= labels, unplugged - 0.5)
                wait_for(app, "no disc while D is away",
                         lambda labels: "No disc is found." in labels, replugged)
                name, entries = drive_list(app)
                if not (name or "").startswith("D : ") or len(entries) != 2:
                    failures.append(f"while D is away the drive list is {name!r} {entries}")
                wait_for(app, "the CD again once D is back",
                         lambda labels: {"Disc Type", "CD-ROM"} <= labels,
                         max(replugged, time.monotonic()) + DEADLINE)
                name, _ = drive_list(app)
                if not (name or "").startswith("D : "):
                    failures.append(f"after the return the drive list shows {name!r}")
            except AssertionError as error:
                failures.append(str(error))
        finally:
            process.terminate()
            process.wait(timeout=10)
    for failure in failures:
        print("failed:", failure)
    print("failed" if failures else "passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
