#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""halvern-drive cdcheck on a pseudo-terminal of 40 and 80 columns, and one resized from 80 to
40 while it runs: the progress line never reaches the last column (so the terminal never
wraps it), it is redrawn in place and cleared when the check ends, and the screen keeps no
stale progress line. Output to a pipe stays a line per step."""
import concurrent.futures
import fcntl
import json
import os
import pty
import re
import select
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time

PROGRAM, SOURCE = sys.argv[1], sys.argv[2]
ESCAPE = re.compile(r"\x1b\[[0-9;]*[A-Za-z]")


def set_size(fd, columns):
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))


def columns_of(text):
    return sum(2 if ord(c) >= 0x1100 and (0x1100 <= ord(c) <= 0x115F or 0x2E80 <= ord(c) <= 0xA4CF
                                          or 0xAC00 <= ord(c) <= 0xD7A3 or 0xFF00 <= ord(c) <= 0xFF60)
               else 1 for c in text)


def run_on_pty(profile, env, columns, resize_to=None):
    """The program's output on a pty of columns; with resize_to, resized after the first redraw."""
    master, slave = pty.openpty()
    set_size(slave, columns)
    process = subprocess.Popen([PROGRAM, "--emulate=" + profile, "cdcheck", "--quick"],
                               stdin=subprocess.DEVNULL, stdout=slave, stderr=slave, env=env,
                               close_fds=True)
    os.close(slave)
    output = b""
    resized_at = None
    deadline = time.monotonic() + 120
    while time.monotonic() < deadline:
        ready, _, _ = select.select([master], [], [], 0.5)
        if ready:
            try:
                chunk = os.read(master, 65536)
            except OSError:
                break
            if not chunk:
                break
            output += chunk
            if resize_to and resized_at is None and output.count(b"\r\x1b[2K") >= 3:
                set_size(master, resize_to)
                process.send_signal(signal.SIGWINCH)
                resized_at = len(output)
        elif process.poll() is not None:
            break
    process.wait(timeout=30)
    os.close(master)
    return process.returncode, output.decode("utf-8", "replace"), resized_at


def check(label, text, columns, failures, after=0, resized_columns=None):
    """Replays text on a small terminal model and checks the progress lines."""
    lines, row, col, wraps = [""], 0, 0, 0
    position = 0
    redrawn = False  # between a clear of the line and the next line break
    for token in re.split(r"(\x1b\[[0-9;]*[A-Za-z]|\r|\n)", text):
        width = resized_columns if resized_columns and position >= after else columns
        position += len(token.encode("utf-8"))
        if token == "\r":
            col = 0
        elif token == "\n":
            row, col = row + 1, 0
            lines.append("")
            redrawn = False
        elif token == "\x1b[2K":
            lines[row] = ""
            redrawn = True
        elif ESCAPE.fullmatch(token or "x"):
            pass
        else:
            for char in token:
                if col + columns_of(char) > width:
                    wraps += redrawn  # report text may wrap; a redrawn line must not
                    row, col = row + 1, 0
                    lines.append("")
                lines[row] += char
                col += columns_of(char)
            if "[" in token and col >= width:
                failures.append(f"{label}: a progress line reaches column {col} of {width}")
    if wraps:
        failures.append(f"{label}: the terminal wrapped {wraps} time(s)")
    stale = [line for line in lines if re.search(r"\[[#.]+\]", line)]
    if stale:
        failures.append(f"{label}: stale progress lines on the screen: {stale}")
    if "Checking was finished." not in lines:
        failures.append(f"{label}: no outcome line: {lines[:5]}")
    if not any(line.startswith("Result : ") for line in lines):
        failures.append(f"{label}: no report")


def main():
    with open(os.path.join(SOURCE, "emulator/profiles/default.json"), encoding="utf-8") as f:
        profile_data = json.load(f)
    failures = []
    with tempfile.TemporaryDirectory(prefix="halvern-pty-") as folder:
        # Instant timing where only the lines matter; the resize needs a check that is still
        # running after its first redraws, so it keeps a drive of short realistic waits.
        profiles = {}
        for name, timing in (("instant", {"mode": "instant", "trayReturns": True}),
                             ("realistic", {"mode": "realistic", "spinUpMs": 10,
                                            "trayCloseMs": 50, "measureReplyMs": 2,
                                            "playback": False})):
            profiles[name] = os.path.join(folder, name + ".json")
            with open(profiles[name], "w", encoding="utf-8") as f:
                json.dump(dict(profile_data, timing=timing), f)

        def environment(label, **extra):
            """Each run has its own state folder: its drives' saved settings and locks."""
            state = os.path.join(folder, "state-" + label)
            os.makedirs(state)
            return dict({"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C.UTF-8",
                         "TERM": "xterm", "XDG_STATE_HOME": state}, **extra)

        def columns_run(columns):
            found = []
            status, text, _ = run_on_pty(profiles["instant"], environment(str(columns)), columns)
            if status != 0:
                found.append(f"{columns} columns: exit status {status}")
            if text.count("\r\x1b[2K") < 10:
                found.append(f"{columns} columns: the line was not redrawn in place")
            check(f"{columns} columns", text, columns, found)
            return found

        def no_colour_run():
            # Japanese texts are wide; NO_COLOR leaves the redrawn line and drops the colours.
            found = []
            env = environment("no-colour", LANG="ja_JP.UTF-8", NO_COLOR="1")
            _, text, _ = run_on_pty(profiles["instant"], env, 40)
            if "\x1b[1;" in text:
                found.append("NO_COLOR: colour escapes written")
            if text.count("\r\x1b[2K") < 10:
                found.append("NO_COLOR: the progress line is no longer redrawn in place")
            return found

        def resize_run():
            found = []
            _, text, resized_at = run_on_pty(profiles["realistic"], environment("resize"), 80,
                                             resize_to=40)
            if resized_at is None:
                found.append("resize: no redraw seen before the resize")
            else:
                # Redraws after the resize was noticed fit 40 columns; allow the one in flight.
                later = text.encode("utf-8")[resized_at:].decode("utf-8", "replace")
                first_redraw = later.find("\r\x1b[2K", later.find("\r\x1b[2K") + 1)
                check("resized to 40", later[first_redraw:], 40, found)
            return found

        def pipe_run():
            # A pipe gets a line per step and no escapes.
            found = []
            piped = subprocess.run([PROGRAM, "--emulate=" + profiles["instant"], "cdcheck",
                                    "--quick"], capture_output=True, text=True,
                                   env=environment("pipe"), timeout=120)
            if "\x1b" in piped.stdout or "\r" in piped.stdout:
                found.append("pipe: escapes or carriage returns in piped output")
            if "Track No. 12 / 12\n" not in piped.stdout:
                found.append("pipe: not a line per step")
            return found

        # The runs are independent programs, each on a terminal of its own: side by side.
        runs = [lambda: columns_run(40), lambda: columns_run(80), no_colour_run, resize_run,
                pipe_run]
        with concurrent.futures.ThreadPoolExecutor(max_workers=len(runs)) as pool:
            for found in pool.map(lambda run: run(), runs):
                failures += found

    for failure in failures:
        print("FAIL:", failure)
    print(f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
