#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Several halvern-drive processes on one emulated drive, as several programs on one real drive:
two concurrent `set --save` of one page never lose a change; a change or a status reading during
another process's CD check gets the busy status naming that process; a drive that a disc writer
holds is left alone; and a CD check that a hang-up, a closed pipe or SIGQUIT ends gives the tray
back first."""
import json
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

PROGRAM, SOURCE = sys.argv[1], sys.argv[2]
ROUNDS = int(os.environ.get("HALVERN_SHARING_ROUNDS", "100"))
DEADLINE = 60  # seconds for any one process of this test

failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message, file=sys.stderr)


def make_profile(folder, **drive_keys):
    """The default pair with quick realistic timing; drive D keeps its settings in folder."""
    with open(os.path.join(SOURCE, "emulator/profiles/default.json"), encoding="utf-8") as f:
        profile = json.load(f)
    profile["timing"] = {"mode": "realistic", "spinUpMs": 10, "trayCloseMs": 50}
    for drive in profile["drives"]:
        drive["savedSettingsFile"] = "drive-%s.json" % drive["letter"]
        if drive["letter"] == "D":
            drive.update(drive_keys)
    path = os.path.join(folder, "profile-%d.json" % len(os.listdir(folder)))
    with open(path, "w", encoding="utf-8") as f:
        json.dump(profile, f)
    return path


def run(env, profile, *args, timeout=DEADLINE):
    return subprocess.run([PROGRAM, "--emulate=" + profile, *args], env=env, capture_output=True,
                          text=True, timeout=timeout)


def settings(env, profile):
    result = run(env, profile, "--json", "settings")
    return json.loads(result.stdout)["settings"]


def concurrent_saves(env, profile):
    """Two programs save two settings of one page at once; both changes stay."""
    lost = 0
    for _ in range(ROUNDS):
        for setting in ("smooth-tray", "led-off"):
            run(env, profile, "set", setting, "off", "--save")
        pair = [subprocess.Popen([PROGRAM, "--emulate=" + profile, "set", setting, "on", "--save",
                                  "--yes"], env=env, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.PIPE, text=True)
                for setting in ("smooth-tray", "led-off")]
        for process in pair:
            _, err = process.communicate(timeout=DEADLINE)
            if process.returncode != 0:
                fail("concurrent set ended with %d: %s" % (process.returncode, err))
        now = settings(env, profile)
        if not (now["smoothTrayLoading"] and now["ledOff"]):
            lost += 1
    if lost:
        fail("%d of %d rounds lost a change" % (lost, ROUNDS))


class Check:
    """A CD check running in the background with its trace on a file."""

    def __init__(self, env, profile, folder, *extra):
        self.trace_path = os.path.join(folder, "trace-%d.txt" % time.monotonic_ns())
        self.trace = open(self.trace_path, "w+", encoding="utf-8")
        self.process = subprocess.Popen(
            [PROGRAM, "--emulate=" + profile, "--trace", "cdcheck", *extra], env=env,
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=self.trace)

    def text(self):
        with open(self.trace_path, encoding="utf-8") as f:
            return f.read()

    def wait_for_locked_tray(self):
        """Until the check has locked the tray (it then measures for some seconds)."""
        deadline = time.monotonic() + DEADLINE
        while time.monotonic() < deadline:
            if re.search(r"scsi D: 1E 00 00 00 01 ", self.text()):
                return True
            if self.process.poll() is not None:
                break
            time.sleep(0.05)
        fail("the CD check never locked the tray")
        return False

    def end(self, how):
        how(self.process)
        try:
            self.process.wait(timeout=DEADLINE)
        except subprocess.TimeoutExpired:
            self.process.kill()
            fail("the CD check did not end")
        self.trace.close()
        return self.process.returncode

    def gave_the_tray_back(self):
        """As a cancelled check ends: ALLOW MEDIUM REMOVAL after the last PREVENT, then the tray
        ejected (which ends a measurement) and the drive told the check has finished."""
        lines = self.text().splitlines()

        def last(pattern):
            return max((i for i, l in enumerate(lines) if re.match(pattern, l)), default=-1)

        prevent = last(r"scsi D: 1E 00 00 00 01 ")
        allow = last(r"scsi D: 1E 00 00 00 00 ")
        eject = last(r"scsi D: 1B 00 00 00 02 ")
        finished = last(r"scsi D: 3B 02 E1 .* data=91 60 02 ")
        return 0 <= prevent < allow < eject < finished


def busy_during_a_check(env, profile, folder):
    check = Check(env, profile, folder)
    if not check.wait_for_locked_tray():
        check.end(lambda p: p.kill())
        return
    holder = "halvern-drive (process %d)" % check.process.pid
    changed = run(env, profile, "--wait", "0.2", "--trace", "set", "led-off", "on")
    if changed.returncode != 6 or holder not in changed.stderr:
        fail("set during a check: status %d, %r" % (changed.returncode, changed.stderr))
    if "scsi D: 3B 01 FA" in changed.stderr:
        fail("set during a check wrote a feature page")
    as_json = run(env, profile, "--wait", "0", "--json", "reset", "--yes")
    try:
        answer = json.loads(as_json.stdout)
        if (as_json.returncode != 6 or answer["error"]["code"] != "drive-busy"
                or answer["error"]["exitStatus"] != 6
                or answer["busy"]["holder"]["pid"] != check.process.pid):
            fail("reset --json during a check: %d %s" % (as_json.returncode, as_json.stdout))
    except (ValueError, KeyError, TypeError):
        fail("reset --json during a check printed %r" % as_json.stdout)
    reading = run(env, profile, "status")
    if reading.returncode != 6:
        fail("status during a check ended with %d" % reading.returncode)
    watch = subprocess.Popen([PROGRAM, "--emulate=" + profile, "--json", "status", "--watch"],
                             env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    first = watch.stdout.readline()
    watch.send_signal(signal.SIGINT)
    _, watch_err = watch.communicate(timeout=DEADLINE)
    try:
        busy = json.loads(first)["busy"]
        if busy["kind"] != "locked" or busy["holder"]["pid"] != check.process.pid:
            fail("status --watch during a check: %s" % first)
    except (ValueError, KeyError, TypeError):
        fail("status --watch during a check printed %r" % first)
    if "no reading this time" not in watch_err or watch.returncode != 0:
        fail("status --watch during a check: %d %r" % (watch.returncode, watch_err))
    status = check.end(lambda p: p.send_signal(signal.SIGHUP))
    if status != 128 + signal.SIGHUP or not check.gave_the_tray_back():
        fail("a hang-up during the check: status %d, tray given back: %s"
             % (status, check.gave_the_tray_back()))
    after = run(env, profile, "set", "led-off", "on")
    if after.returncode != 0:
        fail("set after the check ended with %d: %s" % (after.returncode, after.stderr))


def ending_signals(env, profile, folder):
    check = Check(env, profile, folder)
    if check.wait_for_locked_tray():
        status = check.end(lambda p: p.send_signal(signal.SIGQUIT))
        if status != 128 + signal.SIGQUIT or not check.gave_the_tray_back():
            fail("SIGQUIT during the check: status %d, the trace ends:\n%s"
                 % (status, "\n".join(check.text().splitlines()[-8:])))
    else:
        check.end(lambda p: p.kill())

    # A closed pipe: the reader goes after the first lines.
    check = Check(env, profile, folder, "--quick")
    check.process.stdout.readline()
    if check.wait_for_locked_tray():
        status = check.end(lambda p: p.stdout.close())
        if status != 128 + signal.SIGPIPE or not check.gave_the_tray_back():
            fail("a closed pipe during the check: status %d, the trace ends:\n%s"
                 % (status, "\n".join(check.text().splitlines()[-8:])))
    else:
        check.end(lambda p: p.kill())


def held_by_a_disc_writer(env, folder):
    profile = make_profile(folder, heldByAnotherProgram=True)
    for args in (["set", "led-off", "on"], ["cdcheck", "--quick"], ["clear-counters"]):
        result = run(env, profile, "--json", "--trace", *args)
        try:
            answer = json.loads(result.stdout)
            kind = answer["busy"]["kind"]
        except (ValueError, KeyError, TypeError):
            kind = None
        if result.returncode != 6 or kind != "exclusive-holder":
            fail("%s on a held drive: %d %s" % (args[0], result.returncode, result.stdout))
        if re.search(r"scsi D: (3B|1B|1E|BB) ", result.stderr):
            fail("%s on a held drive sent a change: %s" % (args[0], result.stderr))
    if run(env, profile, "status").returncode != 0:
        fail("status on a held drive failed")


def main():
    with tempfile.TemporaryDirectory() as folder:
        state = os.path.join(folder, "state")
        runtime = os.path.join(folder, "runtime")
        profiles = os.path.join(folder, "profiles")
        for path in (state, runtime, profiles):
            os.mkdir(path, 0o700)
        env = dict(os.environ, XDG_STATE_HOME=state, XDG_RUNTIME_DIR=runtime, LANG="C.UTF-8",
                   LC_ALL="C.UTF-8")
        env.pop("LANGUAGE", None)
        profile = make_profile(profiles)
        concurrent_saves(env, profile)
        busy_during_a_check(env, profile, folder)
        ending_signals(env, profile, folder)
        held_by_a_disc_writer(env, profiles)
    print("%d failure(s)" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
