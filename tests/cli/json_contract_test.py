#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""halvern-drive --json as a contract: every command's output, results and failures, validates
against docs/halvern-drive.schema.json in English and in Japanese, carries the exit status it
exits with, and is byte for byte the same in both languages apart from the display texts
(the values of keys that end in "Text")."""
import concurrent.futures
import json
import os
import re
import signal
import subprocess
import sys
import tempfile

import jsonschema

PROGRAM, SOURCE = sys.argv[1], sys.argv[2]

# The built-in pair with instant timing: no spin-up to wait for, and the CD check's tray comes
# back at the next command. The contract does not depend on the drive's pace.
with open(os.path.join(SOURCE, "emulator/profiles/default.json"), encoding="utf-8") as f:
    PROFILE = json.load(f)
PROFILE["timing"] = {"mode": "instant", "trayReturns": True}

# (arguments, expected exit status, standard input). Run in this order in each language, each
# language on its own fresh saved state, so both runs see the same drives.
CASES = [
    (["list"], 0, ""),
    (["list", "--all"], 0, ""),
    (["settings"], 0, ""),
    (["--drive", "E", "settings"], 0, ""),
    (["status"], 0, ""),
    (["--drive", "E", "status"], 0, ""),
    (["set", "led-off", "on"], 0, ""),
    (["set", "bd-write-mode", "3", "--save"], 0, ""),
    (["--drive", "E", "set", "real-time-ambrisa", "on"], 5, ""),  # the drive has none
    (["set", "peak-power-reducer", "on", "--save"], 0, ""),
    (["set", "reading-mode", "performance"], 5, ""),  # disabled while Peak Power Reducer is on
    (["reset"], 0, ""),  # end of input answers Cancel
    (["reset", "--yes"], 0, ""),
    (["clear-counters"], 0, ""),
    (["cdcheck", "--quick"], 0, ""),
    (["--drive", "E", "cdcheck"], 5, ""),
    (["--drive", "F", "status"], 1, ""),
    (["apply", "--check", "-"], 0, '{"ledOff": true, "bdWriteMode": 1}'),
    (["apply", "--save", "-"], 0, '{"ledOff": true, "bdWriteMode": 1}'),
    (["apply", "--all", "-"], 5, '{"realTimeAmbrisa": true}'),  # drive E has none
    (["apply", "-"], 2, '{"ledOff": "on"}'),
    (["metrics", "--results", "/nonexistent"], 0, ""),
    (["--bogus", "list"], 2, ""),
    (["set", "led-off", "maybe"], 2, ""),
]

# Documents that are valid but for one "" where the format says null.
_FAILURE = {"formatVersion": 1, "command": "status",
            "error": {"code": "no-drive-at-letter", "message": "no drive at letter F",
                      "advice": None, "exitStatus": 1}}
_DEVICE = {"letter": "D", "node": "/dev/sg1", "blockNode": "/dev/sr0", "description": "d",
           "label": "D : X", "identity": "KPW 3300HX64", "supported": True, "cdCheck": True,
           "verdict": "supported", "verdictText": "supported"}
_DISC = {"typeCode": 160, "type": "bd-r-single", "typeText": "BD-R Single",
         "mediaIdentifier": "HALVRNR01", "sessions": 1, "tracks": 1, "discStatus": "finalized",
         "discStatusText": "Finalized Disc", "speedLimited": False}
_STATUS = {"formatVersion": 1, "command": "status", "drive": "E",
           "realTimeAmbrisaSupported": False, "realTimeAmbrisa": None, "disc": _DISC}


def _with(document, path, value):
    """A copy of document with the value at path (a list of keys and indexes) replaced."""
    copy = json.loads(json.dumps(document))
    target = copy
    for key in path[:-1]:
        target = target[key]
    target[path[-1]] = value
    return copy


_LIST_ALL = {"formatVersion": 1, "command": "list", "all": True, "devices": [_DEVICE]}
# (what, a valid document, where in it "" takes the place of a value or of null)
EMPTY_FOR_NULL = [
    ("error.advice", _FAILURE, ["error", "advice"]),
    ("command", _FAILURE, ["command"]),
    ("devices[].blockNode", _LIST_ALL, ["devices", 0, "blockNode"]),
    ("devices[].identity", _LIST_ALL, ["devices", 0, "identity"]),
    ("disc.mediaIdentifier", _STATUS, ["disc", "mediaIdentifier"]),
]

DISPLAY_TEXT = re.compile(r'"(\w+Text)":"(?:[^"\\]|\\.)*"')


def masked(line):
    """The line with every display text emptied."""
    return DISPLAY_TEXT.sub(r'"\1":""', line)


def run(args, status, stdin, env, failures):
    result = subprocess.run([PROGRAM] + args, input=stdin, capture_output=True, text=True,
                            env=env, timeout=120)
    if result.returncode != status:
        failures.append(f"{args}: exit status {result.returncode}, not {status}\n{result.stderr}")
    return result.stdout.splitlines()


def run_all(language, failures):
    outputs = []
    with tempfile.TemporaryDirectory(prefix="halvern-json-") as state:
        profile = os.path.join(state, "profile.json")
        with open(profile, "w", encoding="utf-8") as f:
            json.dump(PROFILE, f)
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": language,
               "XDG_STATE_HOME": state}
        for args, status, stdin in CASES:
            full = ["--emulate=" + profile, "--json"] + args
            lines = run(full, status, stdin, env, failures)
            if len(lines) != 1:
                failures.append(f"{language} {args}: {len(lines)} lines, not one object")
            outputs.append((args, status, lines))
        lines, status = watch_lines(profile, env)
        if status != 0:
            failures.append(f"{language} status --watch: exit status {status}")
        outputs.append((["status", "--watch"], 0, lines))
    return outputs


def watch_lines(profile, env):
    """Two readings of status --watch, one object per line, then Ctrl-C."""
    process = subprocess.Popen([PROGRAM, "--emulate=" + profile, "--json", "status", "--watch"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                               env=env)
    lines = [process.stdout.readline().rstrip("\n"), process.stdout.readline().rstrip("\n")]
    process.send_signal(signal.SIGINT)
    process.communicate(timeout=30)
    return lines, process.returncode


def main():
    with open(os.path.join(SOURCE, "docs/halvern-drive.schema.json"), encoding="utf-8") as f:
        schema = json.load(f)
    jsonschema.Draft7Validator.check_schema(schema)
    validator = jsonschema.Draft7Validator(schema)
    failures = []
    # "" where the format gives null for no value is refused: a program that printed it would
    # not pass the contract.
    for key, document, path in EMPTY_FOR_NULL:
        if not validator.is_valid(document):
            failures.append(f"the schema refuses the sample document for {key}")
        if validator.is_valid(_with(document, path, "")):
            failures.append(f"the schema lets {key} be \"\"")

    # The two languages run side by side, each on its own state and drives.
    with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
        futures = {language: pool.submit(run_all, language, failures)
                   for language in ("C.UTF-8", "ja_JP.UTF-8")}
        runs = {language: future.result() for language, future in futures.items()}

    for language, outputs in runs.items():
        for args, status, lines in outputs:
            for line in lines:
                try:
                    document = json.loads(line)
                except json.JSONDecodeError as error:
                    failures.append(f"{language} {args}: not JSON ({error}): {line!r}")
                    continue
                for problem in validator.iter_errors(document):
                    failures.append(f"{language} {args}: {problem.message} at "
                                    f"{list(problem.absolute_path)}")
                error = document.get("error")
                if (error["exitStatus"] if error else 0) != status:
                    failures.append(f"{language} {args}: exitStatus does not match {status}")

    english, japanese = runs["C.UTF-8"], runs["ja_JP.UTF-8"]
    saw_japanese = False
    for (args, _, en_lines), (_, _, ja_lines) in zip(english, japanese):
        saw_japanese |= any(line != masked(line) and not line.isascii() for line in ja_lines)
        if [masked(line) for line in en_lines] != [masked(line) for line in ja_lines]:
            failures.append(f"{args}: the languages differ beyond the display texts:\n"
                            f"  {en_lines}\n  {ja_lines}")
    if not saw_japanese:
        failures.append("no Japanese display text seen: the language did not switch")

    for failure in failures:
        print("FAIL:", failure)
    print(f"{sum(len(o) for o in runs.values())} outputs checked, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
