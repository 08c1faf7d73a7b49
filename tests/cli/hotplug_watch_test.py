#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""halvern-drive status --watch --drive D on the sample profile whose drive D is unplugged 2.5 s
after the start and plugged back at 6 s, in real time: the readings, one drive-gone event, no
reading while D is away, one drive-back event and the readings again; every object valid against
the schema, each event said once on standard error, and Ctrl-C ends it with status 0. The whole
run has a deadline."""
import json
import os
import selectors
import signal
import subprocess
import sys
import time

import jsonschema

PROGRAM, SOURCE = sys.argv[1], sys.argv[2]
DEADLINE = 30.0


def main():
    with open(os.path.join(SOURCE, "docs/halvern-drive.schema.json"), encoding="utf-8") as f:
        validator = jsonschema.Draft7Validator(json.load(f))
    profile = os.path.join(SOURCE, "emulator/profiles/unplug.json")
    env = dict(os.environ, LC_ALL="C.UTF-8")
    process = subprocess.Popen(
        [PROGRAM, "--emulate=" + profile, "--json", "--drive", "D", "status", "--watch"],
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
    failures = []
    objects = []
    try:
        selector = selectors.DefaultSelector()
        selector.register(process.stdout, selectors.EVENT_READ)
        buffer = b""
        end = time.monotonic() + DEADLINE
        # Until two readings after the return.
        while time.monotonic() < end:
            kinds = [o.get("event", "reading") for o in objects]
            if "drive-back" in kinds and kinds[kinds.index("drive-back"):].count("reading") >= 2:
                break
            if not selector.select(timeout=max(0.0, end - time.monotonic())):
                continue
            chunk = os.read(process.stdout.fileno(), 65536)
            if not chunk:
                break
            buffer += chunk
            while b"\n" in buffer:
                line, buffer = buffer.split(b"\n", 1)
                objects.append(json.loads(line))
        else:
            failures.append(f"no return within {DEADLINE} s")
    finally:
        process.send_signal(signal.SIGINT)
        try:
            _, err = process.communicate(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            _, err = process.communicate()
            failures.append("Ctrl-C did not end the watch")
    err = err.decode("utf-8", "replace")

    for document in objects:
        failures += [f"{problem.message} in {document}" for problem in validator.iter_errors(document)]
    kinds = [o.get("event", "reading") for o in objects]
    if kinds.count("drive-gone") != 1 or kinds.count("drive-back") != 1:
        failures.append(f"the events are not one of each: {kinds}")
    elif not (kinds.index("reading") < kinds.index("drive-gone") == kinds.index("drive-back") - 1):
        failures.append(f"readings while D was away, or none before it left: {kinds}")
    back = [o for o in objects[kinds.index("drive-back"):] if "event" not in o] if "drive-back" in kinds else []
    if not back or back[0].get("disc") is None:
        failures.append(f"the first reading after the return shows no disc: {back[:1]}")
    for message in ("drive D went away; looking for it again every second", "drive D is back"):
        if err.count(message) != 1:
            failures.append(f"standard error says {message!r} {err.count(message)} times:\n{err}")
    if process.returncode != 0:
        failures.append(f"exit status {process.returncode}:\n{err}")

    for failure in failures:
        print("failed:", failure)
    print(f"{len(objects)} objects: {kinds}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
