# SPDX-License-Identifier: GPL-3.0-or-later
"""The window as a screen reader user meets it, read and driven through the AT-SPI bus under
Xvfb and openbox (run it through tests/support/xdesktop.sh): a check box ticked through its
toggle action reaches the drive (the page reads it back ticked after a tab change), Ctrl+PgDn
with the drive list focused switches the tab and keeps the drive, the current tab is selected,
controls read inside their group box and by their names ("Ambrisa3+ ON", "Mode", "Disc
picture", "Result"), the error indicator reads as its level and word, the quality word is a
read-only value named by the indicator's label, a disc information value is labelled by its
row's label, and a Quick CD check's progress bar and report are named."""
import json
import os
import sys
import tempfile
import time

import pyatspi

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import atspi_reader as reader  # noqa: E402

PROGRAM = sys.argv[1]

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

failures = []
passed = 0


def check(condition, what):
    global passed
    if condition:
        passed += 1
    else:
        failures.append(what)
        print("failed:", what)


def selected_tab(app):
    return [tab.name.strip() for tab in reader.find(app, "page tab")
            if reader.has_state(tab, pyatspi.STATE_SELECTED)]


def switch_tab(app, name):
    reader.do_action(reader.find_one(app, "page tab", name), "Press")
    reader.wait_for(f"tab {name} selected", lambda: selected_tab(app) == [name])


def checked(node):
    return reader.has_state(node, pyatspi.STATE_CHECKED)


def check_toggle_reaches_the_drive(app):
    """Item: the toggle action is the user's click."""
    led = reader.find_one(app, "check box", "LED OFF")
    before = checked(led)
    for _ in range(2):
        reader.do_action(led, "Toggle")
        reader.wait_for("the box to change", lambda: checked(led) != before)
        # The pages read the drive again when they are shown: what the drive did not take
        # would come back unticked.
        switch_tab(app, "Setting2")
        switch_tab(app, "Setting1")
        led = reader.find_one(app, "check box", "LED OFF", showing=True)
        check(checked(led) != before, f"LED OFF toggled to {not before} did not reach the drive")
        before = checked(led)


def check_tab_keys(app):
    combo = reader.wait_for("the drive list", lambda: reader.find(app, "combo box")[0])
    drive = combo.name
    combo.queryComponent().grabFocus()
    reader.wait_for("the drive list's focus",
                    lambda: reader.has_state(combo, pyatspi.STATE_FOCUSED))
    reader.press(reader.KEY_CONTROL, reader.KEY_PAGE_DOWN)
    reader.wait_for("Ctrl+PgDn to switch the tab", lambda: selected_tab(app) == ["Setting2"])
    check(combo.name == drive, f"Ctrl+PgDn changed the drive to {combo.name!r}")


def check_names(app):
    check(selected_tab(app) == ["Setting2"], f"selected tabs {selected_tab(app)}")
    ambrisa = reader.find(app, "check box", "Ambrisa3+ ON")
    check(len(ambrisa) == 1, "no check box 'Ambrisa3+ ON'")
    if ambrisa:
        check((ambrisa[0].parent.name or "").strip() == "Ambrisa3+",
              "'Ambrisa3+ ON' is not inside its group")

    switch_tab(app, "Status")
    indicator = reader.find_one(app, "image", "Error Indicator", showing=True)
    word = reader.find_one(app, "text", "Error Indicator", showing=True)
    reader.wait_for("the quality word", lambda: word.queryText().getText(0, -1).strip())
    text = word.queryText().getText(0, -1).strip()
    check(reader.has_state(word, pyatspi.STATE_FOCUSABLE)
          and reader.has_state(word, pyatspi.STATE_READ_ONLY),
          "the quality word is not a focusable read-only value: "
          + str(word.getState().getStates()))
    check(word.description.endswith(" of 8"), f"the quality word's level {word.description!r}")
    check(indicator.description == f"{word.description}, {text}",
          f"the indicator reads {indicator.description!r}, the word {text!r}")
    check(not reader.has_state(indicator, pyatspi.STATE_FOCUSABLE), "the indicator takes focus")
    disc_type = reader.find_one(app, "label", "Disc Type", showing=True)
    value = reader.find_one(app, "label", "CD-ROM", showing=True)
    labels = [target for relation in value.getRelationSet()
              if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY
              for target in (relation.getTarget(i) for i in range(relation.getNTargets()))]
    check(disc_type in labels, "the disc type's value is not labelled by 'Disc Type'")

    switch_tab(app, "CD Check")
    mode = reader.find(app, "panel", "Mode")
    check(len(mode) == 1 and any(child.name == "Quick" for child in reader.walk(mode[0])),
          "no 'Mode' group holding 'Quick'")
    check(len(reader.find(app, "image", "Disc picture", showing=True)) == 1,
          "no 'Disc picture' on the CD Check page")


def check_cd_check(app):
    reader.do_action(reader.find_one(app, "radio button", "Quick", showing=True), "Press")
    reader.do_action(reader.find_one(app, "push button", "Start", showing=True), "Press")
    bar = reader.find_one(app, "progress bar", "Check audio CD", deadline=20)
    check(bar is not None, "no progress bar 'Check audio CD'")
    ok = reader.find_one(app, "push button", "OK", showing=True, deadline=60)
    reader.do_action(ok, "Press")
    report = reader.find_one(app, "text", "Result", showing=True)
    reader.wait_for("the report", lambda: "Level" in report.queryText().getText(0, -1))
    check(reader.has_state(report, pyatspi.STATE_FOCUSED), "the report does not take the focus")


def main():
    folder = tempfile.TemporaryDirectory(prefix="halvern-atspi-reader-")
    with folder:
        profile = os.path.join(folder.name, "profile.json")
        with open(profile, "w", encoding="utf-8") as out:
            json.dump(PROFILE, out)
        process = reader.start(PROGRAM, ["--emulate=" + profile],
                               extra_env={"XDG_STATE_HOME": folder.name})
        try:
            app = reader.application(process.pid)
            reader.find_one(app, "page tab", "Setting1")
            check_toggle_reaches_the_drive(app)
            check_tab_keys(app)
            check_names(app)
            check_cd_check(app)
        except AssertionError as error:
            failures.append(str(error))
            print("failed:", error)
        finally:
            reader.stop(process)
    print(f"{passed} passed, {len(failures)} failed")
    return 1 if failures else 0


sys.exit(main())
