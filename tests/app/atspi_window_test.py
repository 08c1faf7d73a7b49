# SPDX-License-Identifier: GPL-3.0-or-later
"""Reads the running programs through the AT-SPI bus as a screen reader does (run it through
tests/support/xdesktop.sh): the utility's window without a drive says "The drive is not
connected.", every control of " Setting1 " is found by its name with its role, and the launcher
setup asks with Japanese Yes and No buttons in a Japanese session (and No, pressed through its
action, ends it with status 1)."""
import os
import subprocess
import sys
import tempfile
import time

import pyatspi

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from atspi_bus import find_application, walk  # noqa: E402

PROGRAM = sys.argv[1]
PROFILES = sys.argv[2]
SETUP = sys.argv[3]
DEADLINE = 30.0


def named(app):
    found = {}
    for node in walk(app):
        name = (node.name or "").strip()
        if name:
            found.setdefault(name, []).append(node.getRoleName())
    return found


def run(arguments, program=PROGRAM, locale="C.UTF-8", cwd=None):
    env = dict(os.environ, LC_ALL=locale, LANG=locale)
    return subprocess.Popen([program] + arguments, env=env, stdin=subprocess.DEVNULL, cwd=cwd)


def check_setup():
    """The launcher's question in Japanese; No through the button's action."""
    with tempfile.TemporaryDirectory() as folder:
        return check_setup_in(folder)


def check_setup_in(folder):
    process = run([], program=SETUP, locale="ja_JP.UTF-8", cwd=folder)
    try:
        app = find_application(process.pid)
        end = time.monotonic() + DEADLINE
        buttons = {}
        while time.monotonic() < end and len(buttons) < 2:
            buttons = {node.name: node for node in walk(app)
                       if node.getRoleName() == "push button" and node.name}
            time.sleep(0.3)
        names = sorted(buttons)
        if names != sorted(["はい(Y)", "いいえ(N)"]):
            return [f"setup's buttons are {names}"]
        action = buttons["いいえ(N)"].queryAction()
        action.doAction(0)
        status = process.wait(timeout=DEADLINE)
        return [] if status == 1 else [f"setup ended with {status} after No"]
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()


def check(process, expectations):
    failures = []
    try:
        app = find_application(process.pid)
        end = time.monotonic() + DEADLINE
        while True:
            found = named(app)
            failures = [f"{name!r} as {role}" for name, role in expectations
                        if role not in found.get(name.strip(), [])]
            if not failures or time.monotonic() > end:
                break
            time.sleep(0.3)
    finally:
        process.terminate()
        process.wait(timeout=10)
    return failures


# Every named control of " Setting1 " (the drop-down list is named by its current entry).
SETTING1 = [
    ("System Setting", "panel"),
    ("Peak Power Reducer", "check box"),
    ("Video and Audio Mode", "check box"),
    ("LED OFF", "check box"),
    ("The smooth tray loading mode", "check box"),
    ("Writing Mode Setting", "panel"),
    ("BD-R high speed recording mode", "check box"),
    ("Optimum Writing Speed Feature Setting On", "check box"),
    ("Write Quality Mode ON", "radio button"),
    ("Disc Record Surface Quality Mode(High Speed)", "radio button"),
    ("Disc Record Surface Quality Mode", "radio button"),
    ("Over speed protection mode", "radio button"),
    ("Save setting to the drive", "check box"),
    ("Setting1", "page tab"),
]

failures = check(run(["--emulate=" + os.path.join(PROFILES, "no-drive.json")]),
                 [("The drive is not connected.", "label")])
failures += check(run(["--emulate"]), SETTING1)
failures += check_setup()
for failure in failures:
    print("failed:", failure)
print(f"{2 + len(SETTING1) - len(failures)} passed, {len(failures)} failed")
sys.exit(1 if failures else 0)
