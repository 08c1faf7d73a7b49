#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# check-completion.sh COMPLETION_FILE HALVERN_DRIVE: completes a table of command lines and
# compares the offered words.
set -uo pipefail
completion="$1"
program="$2"
# shellcheck source=/dev/null
source "$completion"

status=0
# expect "WORDS TYPED SO FAR|EXPECTED OFFERS": the last word is the one being completed.
expect() {
    local line="${1%%|*}" wanted="${1#*|}"
    read -r -a COMP_WORDS <<<"$line"
    if [[ "$line" == *" " ]]; then
        COMP_WORDS+=("")
    fi
    COMP_WORDS[0]="$program"
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    compare "$line" "$wanted"
}

# compare LINE WANTED: completes with COMP_* as set and checks the sorted offers.
compare() {
    COMPREPLY=()
    _halvern_drive
    local got
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//')
    if [ "$got" != "$2" ]; then
        echo "'$1': offered '$got', expected '$2'"
        status=1
    fi
}

expect "halvern-drive cl|clear-counters"
expect "halvern-drive d|diagnose"
expect "halvern-drive --record capture.json s|set settings status"
expect "halvern-drive --st|--strict"
expect "halvern-drive --j|--json"
expect "halvern-drive s|set settings status"
expect "halvern-drive set re|reading-mode real-time-ambrisa"
expect "halvern-drive set reading-mode p|performance persistent-quiet"
expect "halvern-drive --json set dvd-write-mode |0 1 3 4"
expect "halvern-drive set led-off |off on"
expect "halvern-drive set led-off on |"
expect "halvern-drive cdcheck --|--drive --emulate --help --image --json --quick --record --strict --trace --version --wait"
expect "halvern-drive list --a|--all"
expect "halvern-drive a|apply"
expect "halvern-drive m|metrics"
expect "halvern-drive apply --c|--check"
expect "halvern-drive metrics --r|--record --results"
expect "halvern-drive metrics --o|--output"
expect "halvern-drive --drive D status --w|--wait --watch"
expect "halvern-drive --emulate --drive |D E"
# Bash splits --emulate=FILE at '=': the file, or a replay, follows.
expect "halvern-drive --emulate = halvern-no-such-file-rep|"
expect "halvern-drive --emulate = rep|replay:"
expect "halvern-drive --emulate = p.json list --a|--all"

# File names after --record and in --emulate=replay:FILE, in a folder of known files; COMP_WORDS
# split at "=" and ":" as bash splits them.
files=$(mktemp -d)
trap 'rm -rf "$files"' EXIT
touch "$files/run.jsonl" "$files/other.json"
cd "$files" || exit 1
expect "halvern-drive --record r|run.jsonl"
expect "halvern-drive --record = r|run.jsonl"
expect "halvern-drive --record run.jsonl s|set settings status"
expect "halvern-drive apply |- other.json"
expect "halvern-drive apply other.json --a|--all"
expect "halvern-drive metrics --output r|run.jsonl"
expect "halvern-drive --emulate = r|replay: run.jsonl"
expect "halvern-drive --emulate =|other.json replay: run.jsonl"
expect "halvern-drive --emulate = replay : r|run.jsonl"
expect "halvern-drive --emulate = replay :|other.json run.jsonl"
expect "halvern-drive --emulate = replay : run.jsonl --strict s|set settings status"

# As bash calls it: COMP_LINE holds the line, and the offers replace only the text after the
# word's last "=" or ":" (COMP_WORDBREAKS).
expect_line() {
    local line="${1%%|*}" wanted="${1#*|}"
    COMP_LINE="$program${line#halvern-drive}"
    COMP_POINT=${#COMP_LINE}
    compare "$line (COMP_LINE)" "$wanted"
    unset COMP_LINE COMP_POINT
}
expect_line "halvern-drive --emulate=rep|replay:"
expect_line "halvern-drive --emulate=replay:r|run.jsonl"
expect_line "halvern-drive --record=r|run.jsonl"
expect_line "halvern-drive --emulate=replay:run.jsonl --strict di|diagnose"
expect_line "halvern-drive --emulate=replay:run.jsonl set led-off |off on"
exit "$status"
