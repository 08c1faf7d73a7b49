# SPDX-License-Identifier: GPL-3.0-or-later
"""What the screen reader Orca speaks of the window, from the SPEECH OUTPUT lines of its debug
file (run it through tests/support/xdesktop.sh): on the Status page the Tab key reaches the read
quality, spoken with the indicator's label, its word and level, and a focused counter is spoken
with its value and stays free of selection noise while it changes every second; at the end of a
CD check the result is spoken. Orca
gets a deadline of its own to start; when it cannot start the test says why and is skipped
(exit status 77)."""
import datetime
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import atspi_reader as reader  # noqa: E402

FOCUSED = reader.pyatspi.STATE_FOCUSED

PROGRAM = sys.argv[1]
SKIPPED = 77
ORCA_START_DEADLINE = 20.0

# Drive D: a VKD-M07 with the CD check and an audio CD whose counters run, on short timings.
PROFILE = {
    "timing": {"mode": "realistic", "spinUpMs": 100, "trayCloseMs": 300, "measureReplyMs": 1},
    "drives": [{
        "letter": "D", "family": "VKD-M07", "identity": "KPW 3300HX64",
        "counters": {"errorSectors": 2, "transferredSectors": 10000},
        "disc": {"type": "CD-ROM", "status": "complete",
                 "tracks": [{"type": "audio", "length": 4500}, {"type": "audio", "length": 4500}]},
    }],
}

# "18:10:10.707840 - SPEECH OUTPUT: 'text'{voice}": the time of day and what was spoken.
SPOKEN = re.compile(r"^(\d\d):(\d\d):(\d\d\.\d+) - SPEECH OUTPUT: '(.*)'[\[{]")
AFTER_FOCUS = 1.5  # what Orca says of a newly focused control comes within this time


def seconds_of_day(moment=None):
    moment = moment or datetime.datetime.now()
    return moment.hour * 3600 + moment.minute * 60 + moment.second + moment.microsecond / 1e6


class Speech:
    """What Orca spoke, from its debug file, which Orca writes out in full as it ends: the test
    notes the time of each step and reads the lines of each step afterwards."""

    def __init__(self, path):
        self.path = path
        self.spoken = []  # (seconds of the day, text)

    def read(self):
        with open(self.path, encoding="utf-8", errors="replace") as log:
            for line in log:
                if match := SPOKEN.match(line):
                    when = int(match[1]) * 3600 + int(match[2]) * 60 + float(match[3])
                    self.spoken.append((when, match[4]))

    def between(self, start, end):
        return [text for when, text in self.spoken if start <= when < end]


def on_the_bus(name):
    desktop = reader.pyatspi.Registry.getDesktop(0)
    return any((desktop.getChildAtIndex(index).name or "").lower() == name
               for index in range(desktop.childCount) if desktop.getChildAtIndex(index))


def start_orca(home):
    """Orca with a debug file in home, once it is on the bus; None and why when it cannot."""
    orca = shutil.which("orca")
    if orca is None:
        return None, "orca is not installed"
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
               XDG_DATA_HOME=os.path.join(home, "data"), XDG_CACHE_HOME=os.path.join(home, "cache"),
               LC_ALL="C.UTF-8", LANG="C.UTF-8")
    log = os.path.join(home, "orca-debug.log")
    process = subprocess.Popen([orca, "--debug-file=" + log], env=env, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        reader.wait_for("Orca", lambda: on_the_bus("orca") or process.poll() is not None,
                        ORCA_START_DEADLINE)
    except AssertionError:
        reader.stop(process)
        return None, f"Orca did not reach the accessibility bus within {ORCA_START_DEADLINE:.0f} s"
    if process.poll() is not None:
        return None, f"Orca ended at once with status {process.returncode}"
    time.sleep(AFTER_FOCUS)  # Orca looks at the desktop once it is up
    return (process, Speech(log)), ""


def switch_tab(app, name):
    reader.do_action(reader.find_one(app, "page tab", name), "Press")


def focus_with_tab(app, role, name):
    """Presses Tab until the focus is on role name; the time it got there."""
    reader.press(reader.KEY_TAB)
    target = reader.find_one(app, role, name, showing=True)
    reader.wait_for(f"the focus on {name}", lambda: reader.has_state(target, FOCUSED))
    return seconds_of_day()


def walk_the_status_page(app):
    """The Tab key from the tab strip to the read quality, then to the sector count, which
    changes every second; the times of the steps."""
    switch_tab(app, "Status")
    strip = reader.wait_for("the tab strip", lambda: reader.find(app, "page tab list")[0])
    strip.queryComponent().grabFocus()
    reader.wait_for("the tab strip's focus", lambda: reader.has_state(strip, FOCUSED))
    time.sleep(AFTER_FOCUS)
    steps = {"quality": seconds_of_day()}
    focus_with_tab(app, "text", "Error Indicator")
    time.sleep(AFTER_FOCUS)
    steps["count"] = seconds_of_day()
    focus_with_tab(app, "text", "The number of transfer sector")
    time.sleep(3.5)  # three updates of the counters
    steps["end"] = seconds_of_day()
    return steps


def run_a_cd_check(app):
    """A Quick check to its end, then OK; the time OK was pressed and the time after."""
    switch_tab(app, "CD Check")
    reader.do_action(reader.find_one(app, "radio button", "Quick", showing=True), "Press")
    reader.do_action(reader.find_one(app, "push button", "Start", showing=True), "Press")
    ok = reader.find_one(app, "push button", "OK", showing=True, deadline=60)
    pressed = seconds_of_day()
    reader.do_action(ok, "Press")
    report = reader.find_one(app, "text", "Result", showing=True)
    reader.wait_for("the report's focus", lambda: reader.has_state(report, FOCUSED))
    time.sleep(AFTER_FOCUS)
    return pressed, seconds_of_day()


def judge(speech, steps, check_times, check):
    quality = " ".join(speech.between(steps["quality"], steps["count"]))
    check(re.search(r"Error Indicator read only", quality) is not None
          and re.search(r"\b(Perfect|Better|Good|Not Good|Bad|Fatal)\.", quality) is not None
          and re.search(r"\b\d of 8\b", quality) is not None,
          f"the read quality was spoken as {quality!r}")
    counting = speech.between(steps["count"], steps["end"])
    named = [index for index, text in enumerate(counting)
             if "The number of transfer sector" in text]
    check(bool(named) and any(re.fullmatch(r"\d+\.?", text) for text in counting[named[0]:]),
          f"the sector count was not spoken with its value: {counting}")
    # While the focused count changes every second nothing but values may be spoken (Orca
    # keeps quiet about changes nobody asked for), and never a selection.
    noise = [text for text in speech.between(steps["quality"], steps["end"])
             if re.search(r"selected", text, re.IGNORECASE)]
    check(not noise, f"selection noise while the values changed: {noise}")
    result = " ".join(speech.between(*check_times))
    check(re.search(r"Result.*Level [ABCD]", result) is not None,
          f"the CD check's result was spoken as {result!r}")


def main():
    failures = []
    passed = 0

    def check(condition, what):
        nonlocal passed
        if condition:
            passed += 1
        else:
            failures.append(what)
            print("failed:", what)

    with tempfile.TemporaryDirectory(prefix="halvern-orca-") as folder:
        started, why = start_orca(folder)
        if started is None:
            print(f"skipped: {why}")
            return SKIPPED
        orca, speech = started
        profile = os.path.join(folder, "profile.json")
        with open(profile, "w", encoding="utf-8") as out:
            json.dump(PROFILE, out)
        process = reader.start(PROGRAM, ["--emulate=" + profile],
                               extra_env={"XDG_STATE_HOME": folder})
        try:
            app = reader.application(process.pid)
            reader.find_one(app, "page tab", "Setting1")
            steps = walk_the_status_page(app)
            check_times = run_a_cd_check(app)
        except AssertionError as error:
            failures.append(str(error))
            print("failed:", error)
        finally:
            reader.stop(process)
            reader.stop(orca)  # Orca writes out its debug file as it ends
        speech.read()
        if not failures:
            judge(speech, steps, check_times, check)
        if failures:
            print("Orca spoke:", [text for _, text in speech.spoken][-60:])
    print(f"{passed} passed, {len(failures)} failed")
    return 1 if failures else 0


sys.exit(main())
