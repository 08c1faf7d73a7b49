#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# check-metrics.sh HALVERN_DRIVE: metrics passes promtool check metrics (Debian's prometheus):
# after a CD check that kept its result, and with a drive that another program holds.
set -uo pipefail
program="$1"
if ! command -v promtool >/dev/null; then
    echo "promtool is not installed (Debian's prometheus)"
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_STATE_HOME="$work/state" LC_ALL=C.UTF-8
unset XDG_RUNTIME_DIR
status=0

# check NAME FILE PATTERN...: promtool finds nothing to say, and every PATTERN is in FILE.
check() {
    local name="$1" file="$2" pattern
    shift 2
    if ! promtool check metrics <"$file" >"$work/$name.lint" 2>&1 || [ -s "$work/$name.lint" ]; then
        echo "$name: promtool check metrics:"
        cat "$work/$name.lint"
        status=1
    fi
    for pattern in "$@"; do
        if ! grep -qE -- "$pattern" "$file"; then
            echo "$name: no line matches $pattern"
            status=1
        fi
    done
}

# A quick CD check on an instant drive keeps its result; metrics exports it.
profile="$work/cd.json"
cat >"$profile" <<'PROFILE'
{"timing": {"mode": "instant", "trayReturns": true},
 "drives": [{"letter": "D", "disc": {"type": "CD-ROM",
    "tracks": [{"length": 3000}, {"length": 1500}]}}]}
PROFILE
if ! timeout 120 "$program" --emulate="$profile" cdcheck --quick >"$work/cdcheck.log" 2>&1; then
    echo "cdcheck failed:"
    cat "$work/cdcheck.log"
    status=1
fi
if ! [ -f "$XDG_STATE_HOME/halvern-drive/cdcheck-D.json" ]; then
    echo "cdcheck kept no result"
    status=1
fi
timeout 60 "$program" --emulate="$profile" metrics --output "$work/cd.prom" || status=1
check cd "$work/cd.prom" '^halvern_drive_cd_check_info\{drive="D",.*,level="A",condition="good",mode="quick"\} 1$' \
    '^halvern_drive_cd_check_finished_timestamp_seconds\{drive="D".*\} [0-9]{10}$' \
    '^# TYPE halvern_drive_real_time_ambrisa_transferred_sectors_total counter$'

# The built-in pair with drive D held by another program of this utility.
mkdir -p "$XDG_STATE_HOME/halvern-drive"
timeout 60 flock -n "$XDG_STATE_HOME/halvern-drive/drive-D.json.drive-lock" \
    "$program" --emulate metrics >"$work/busy.prom" || status=1
check busy "$work/busy.prom" '^halvern_drive_busy\{drive="D",.*\} 1$' \
    '^halvern_drive_up\{drive="D",.*\} 0$' '^halvern_drive_led_off_enabled\{drive="E",.*\} [01]$'
if grep -q '^halvern_drive_led_off_enabled{drive="D"' "$work/busy.prom"; then
    echo "busy: the busy drive's settings were read"
    status=1
fi
exit "$status"
