#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Start-up of halvern-drive as a whole process, against a reference program.

Times `halvern-drive --version` and `halvern-drive --emulate=PROFILE list` (the built-in pair
with instant timing) over many runs, each run a fresh process, and compares the median wall
time and the peak resident memory with `sg_inq --version` (or the benchmark's own tiny C
program when sg3-utils is not installed). The ratios come from this one run: the programs are
run in turns, so a busy machine slows all of them alike.
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

TIME_TARGET = 2.0
MEMORY_TARGET = 1.5


def run_batch(probe, argv, runs, env):
    """Wall times in seconds and peak resident memory in KiB of runs fresh processes."""
    output = subprocess.run([probe, str(runs)] + argv, env=env, check=True,
                            capture_output=True, text=True).stdout
    pairs = [line.split() for line in output.splitlines()]
    return [int(ns) / 1e9 for ns, _ in pairs], [int(kib) for _, kib in pairs]


def measure(probe, commands, runs, env, batch=10):
    """Median time and the largest peak memory of each command, run in turns of batch runs."""
    times = {name: [] for name in commands}
    memory = {name: 0 for name in commands}
    for argv in commands.values():  # warm the page cache
        run_batch(probe, argv, 2, env)
    done = 0
    while done < runs:
        count = min(batch, runs - done)
        for name, argv in commands.items():
            elapsed, peaks = run_batch(probe, argv, count, env)
            times[name] += elapsed
            memory[name] = max([memory[name]] + peaks)
        done += count
    return {name: (statistics.median(times[name]), memory[name]) for name in commands}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True, help="halvern-drive")
    parser.add_argument("--reference", required=True, help="the tiny C program")
    parser.add_argument("--probe", required=True, help="the spawn probe")
    parser.add_argument("--profile", required=True, help="the built-in profile (default.json)")
    parser.add_argument("--runs", type=int, default=200)
    parser.add_argument("--check", action="store_true", help="exit 1 when a target is missed")
    args = parser.parse_args()

    sg_inq = shutil.which("sg_inq")
    reference = [sg_inq, "--version"] if sg_inq else [os.path.abspath(args.reference)]
    with tempfile.TemporaryDirectory(prefix="halvern-cli-bench-") as folder:
        with open(args.profile, encoding="utf-8") as source:
            profile = json.load(source)
        profile["timing"] = "instant"
        profile_path = os.path.join(folder, "instant.json")
        with open(profile_path, "w", encoding="utf-8") as target:
            json.dump(profile, target)
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C.UTF-8",
               "XDG_STATE_HOME": folder}
        program = os.path.abspath(args.program)
        commands = {
            "reference": reference,
            "version": [program, "--version"],
            "list": [program, f"--emulate={profile_path}", "list"],
        }
        results = measure(os.path.abspath(args.probe), commands, args.runs, env)

    ref_time, ref_memory = results["reference"]
    print(f"reference: {' '.join(reference)}  ({args.runs} runs each, median wall time)")
    print(f"{'command':<34} {'time ms':>8} {'ratio':>6} {'peak KiB':>9} {'ratio':>6}")
    missed = False
    for name in ("reference", "version", "list"):
        elapsed, peak = results[name]
        time_ratio = elapsed / ref_time
        memory_ratio = peak / ref_memory
        label = " ".join(os.path.basename(word) if i == 0 else word
                         for i, word in enumerate(commands[name]))
        if name == "list":
            label = "halvern-drive --emulate=instant list"
        print(f"{label[:34]:<34} {elapsed * 1000:8.2f} {time_ratio:6.2f} {peak:9d} "
              f"{memory_ratio:6.2f}")
        if name != "reference":
            missed |= time_ratio > TIME_TARGET or memory_ratio > MEMORY_TARGET
    print(f"targets: time ratio <= {TIME_TARGET}, peak memory ratio <= {MEMORY_TARGET}: "
          f"{'missed' if missed else 'met'}")
    return 1 if missed and args.check else 0


if __name__ == "__main__":
    sys.exit(main())
