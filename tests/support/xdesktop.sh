#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs COMMAND on a desktop of its own: an Xvfb server on a free display number, the openbox
# window manager and a D-Bus session bus (which starts the AT-SPI bus when asked), all ended
# when COMMAND ends. Every step is bounded (COMMAND by XDESKTOP_TIMEOUT seconds, 240 unless
# set: keep it below a caller's own limit so that the clean-up runs); nothing is left running.
# Needs no display.
#   xdesktop.sh [--size WxH] COMMAND [ARGS...]
set -euo pipefail

SIZE=1280x1024
if [ "${1:-}" = "--size" ]; then
    SIZE="$2"
    shift 2
fi
if [ "$#" -eq 0 ]; then
    echo "usage: xdesktop.sh [--size WxH] COMMAND [ARGS...]" >&2
    exit 2
fi
for tool in Xvfb openbox xprop dbus-run-session timeout; do
    if ! command -v "$tool" >/dev/null; then
        echo "xdesktop.sh: $tool is not installed" >&2
        exit 77
    fi
done

WORK="$(mktemp -d "${TMPDIR:-/tmp}/halvern-xdesktop-XXXXXX")"
XVFB_PID=""
WM_PID=""
cleanup() {
    local pid
    for pid in "$WM_PID" "$XVFB_PID"; do
        if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
            kill "$pid" 2>/dev/null || true
            wait "$pid" 2>/dev/null || true
        fi
    done
    rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 143' TERM INT

# Xvfb picks a free display number and writes it to the descriptor given.
exec 3>"$WORK/display"
Xvfb -displayfd 3 -screen 0 "${SIZE}x24" -nolisten tcp -noreset +extension RANDR \
    >"$WORK/xvfb.log" 2>&1 &
XVFB_PID=$!
exec 3>&-
for _ in $(seq 100); do
    if [ -s "$WORK/display" ]; then
        break
    fi
    if ! kill -0 "$XVFB_PID" 2>/dev/null; then
        echo "xdesktop.sh: Xvfb did not start:" >&2
        cat "$WORK/xvfb.log" >&2
        exit 1
    fi
    sleep 0.1
done
if [ ! -s "$WORK/display" ]; then
    echo "xdesktop.sh: Xvfb gave no display number" >&2
    exit 1
fi
export DISPLAY=":$(head -n1 "$WORK/display")"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM

# openbox with its defaults; wait until it has taken over the screen.
openbox --sm-disable --config-file /dev/null >"$WORK/openbox.log" 2>&1 &
WM_PID=$!
for _ in $(seq 100); do
    if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; then
        break
    fi
    sleep 0.1
done
if ! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; then
    echo "xdesktop.sh: openbox did not start:" >&2
    cat "$WORK/openbox.log" >&2
    exit 1
fi

# Qt talks to the AT-SPI bus even when no screen reader asked for it.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
export NO_AT_BRIDGE=0
export XDG_RUNTIME_DIR="$WORK/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
set +e
timeout --kill-after=10 "${XDESKTOP_TIMEOUT:-240}" dbus-run-session -- "$@"
status=$?
set -e
exit "$status"
