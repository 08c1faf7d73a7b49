#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The guest side of scripts/kernel-test, run as root with the host's file system as the root
# (read-only) and the rig's output folder writable: serves the two emulated drives of
# rig-profile.json as USB mass-storage devices (dummy_hcd, configfs, FunctionFS), so the
# kernel's usb-storage, sr and sg drivers make /dev/srN and /dev/sgN of them, and runs the
# project's programs against those nodes as root, as a member of cdrom and as a user outside
# it, with and without sg.
#
#   guest.sh OUTPUT_FOLDER
#
# OUTPUT_FOLDER/rig.conf names the source tree and the build; the cases land in
# OUTPUT_FOLDER/cases/ and OUTPUT_FOLDER/order (see run_case), the recorded captures in
# OUTPUT_FOLDER/captures/.
set -uo pipefail

OUT="$1"
# shellcheck source=/dev/null
source "$OUT/rig.conf"  # REPO, BUILD
PROFILE="$REPO/tests/kernel/rig-profile.json"
CLI="$BUILD/cli/halvern-drive"
WINDOW="$BUILD/app/HalvernBDDriveUtility_VKD-M07"
GADGET="$BUILD/tools/drive-gadget/halvern-drive-gadget"
GADGETS=/sys/kernel/config/usb_gadget
CASES="$OUT/cases"
CAPTURES="$OUT/captures"
mkdir -p "$CASES" "$CAPTURES"
export LC_ALL=C.UTF-8 TERM=dumb NO_COLOR=1
export XDG_STATE_HOME=/tmp/served-state  # the served drives' saved settings
SETTLE=""                                 # power_cycle waits for udev (see settle_drives)

# The users: root, a member of cdrom, and a user outside it (no names needed: setpriv takes
# numbers; the cdrom group is the host's).
CDROM_GID="$(getent group cdrom | cut -d: -f3)"
declare -A USER_IDS=([root]="0:0:" [member]="1000:1000:$CDROM_GID" [outsider]="1001:1001:")

log() { echo "kernel-test: $*"; }

# --- Drives -----------------------------------------------------------------------------------

# The gadget of a drive letter: its configfs folder, FunctionFS mount and device controller.
gadget_dir() { echo "$GADGETS/halvern-${1,,}"; }

make_gadget() {  # LETTER INDEX
    local letter="$1" index="$2" dir
    dir="$(gadget_dir "$letter")"
    mkdir "$dir"
    echo 0x1d6b >"$dir/idVendor"   # Linux Foundation
    echo 0x0104 >"$dir/idProduct"  # multifunction composite gadget
    mkdir "$dir/strings/0x409"
    echo "Halvern" >"$dir/strings/0x409/manufacturer"
    echo "Emulated drive $letter" >"$dir/strings/0x409/product"
    echo "HALVERN000$index" >"$dir/strings/0x409/serialnumber"
    mkdir -p "$dir/configs/c.1/strings/0x409"
    echo "Bulk-Only" >"$dir/configs/c.1/strings/0x409/configuration"
    mkdir "$dir/functions/ffs.${letter,,}"
    ln -s "$dir/functions/ffs.${letter,,}" "$dir/configs/c.1/"
    mkdir -p "/run/ffs-${letter,,}"
    mount -t functionfs "${letter,,}" "/run/ffs-${letter,,}"
    "$GADGET" --verbose --profile "$PROFILE" "$letter" "/run/ffs-${letter,,}" \
        2>>"/tmp/gadget-$letter.log" &
    GADGET_PID[$letter]=$!
    wait_for 10 test -e "/run/ffs-${letter,,}/ep2" || log "gadget $letter: no endpoints"
}

# WAIT SECONDS COMMAND...: polls the command every 0.1 s.
wait_for() {
    local tries=$(($1 * 10))
    shift
    while ! "$@" 2>/dev/null; do
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || return 1
        sleep 0.1
    done
}

# The sr node whose device is the gadget of a letter (by its USB product string).
block_of() {
    local sr
    for sr in /sys/class/block/sr*; do
        [ -e "$sr" ] || continue
        if grep -qx "Emulated drive $1" "$(readlink -f "$sr/device")/../../../../product" \
            2>/dev/null; then
            basename "$sr"
            return 0
        fi
    done
    return 1
}

plug() {  # LETTER INDEX: binds the gadget to dummy_udc.INDEX and waits for its nodes
    echo "dummy_udc.$2" >"$(gadget_dir "$1")/UDC"
    wait_for 30 block_of "$1" >/dev/null || {
        log "drive $1: no block node after plugging"
        return 1
    }
    udevadm settle --timeout=30 2>/dev/null
    return 0
}

unplug() {  # LETTER
    echo "" >"$(gadget_dir "$1")/UDC"
    wait_for 30 bash -c "! grep -qs 'Emulated drive $1' /sys/class/block/sr*/device/../../../../product"
    udevadm settle --timeout=30 2>/dev/null
}

# Both drives switched off and on: each starts again from the profile and its saved settings,
# as the drives of a new --emulate run do (a gadget does so before the next command it serves).
power_cycle() {
    local letter
    for letter in C D; do
        kill -USR1 "${GADGET_PID[$letter]}"
    done
    [ -z "$SETTLE" ] || settle_drives
}

# A drive that was switched on reports a medium change; the kernel notices it at the next open
# of the block node and udev then probes the drive, holding a shared flock on the node and
# locking the tray until the last holder closes it. A user's system has long settled when a
# program runs: so the rig opens each block node once (without waiting for a medium) and waits
# for udev, so that its probe does not race the case. Our programs themselves never wait for
# udev.
settle_drives() {
    local node
    for node in /dev/sr*; do
        [ -b "$node" ] && dd if="$node" of=/dev/null iflag=nonblock count=0 status=none 2>/dev/null
    done
    udevadm settle --timeout=30 2>/dev/null
}

show_kernel_view() {
    log "what the guest kernel sees:"
    local sr generic
    for sr in /sys/class/block/sr*; do
        [ -e "$sr" ] || continue
        generic="$(ls "$sr/device/scsi_generic" 2>/dev/null)"
        echo "  $(basename "$sr"): vendor '$(cat "$sr/device/vendor")' model" \
            "'$(cat "$sr/device/model")' rev '$(cat "$sr/device/rev")' type" \
            "$(cat "$sr/device/type"), generic ${generic:-none}"
    done
    ls -l /dev/sr* /dev/sg* 2>/dev/null | sed 's/^/  /'
}

# --- Running the programs ---------------------------------------------------------------------

# Each case leaves a folder under cases/ (args, user, what the program printed, its status) and
# a line in OUTPUT_FOLDER/order: "NAME CHECK", where CHECK tells scripts/kernel-test how to
# judge it on the host: "compare" (against the same command on --emulate from the same saved
# settings; "compare-kept" continues the previous case's saved settings), "expect STATUS
# REGEX" (status and a message on standard error), "diagnose-verdict", "json-error CODE", or
# "problem" (judged here: the file problem is empty when all went well). The guest only runs
# the programs: under emulation every process costs, so the comparisons run on the host.

# run_case NAME USER CHECK ARGS...: one halvern-drive command through the kernel.
run_case() {
    local name="$1" who="$2" check="$3"
    shift 3
    local dir="$CASES/$name"
    mkdir -p "$dir"
    # A new case starts from the profile's settings, as a first --emulate run does, unless it
    # continues the one before.
    if [ "$check" != compare-kept ]; then
        rm -f /tmp/served-state/halvern-drive/*
    fi
    # KEEP_POWER=yes: the drives stay as the case before left them (a locked tray, say).
    [ -n "${KEEP_POWER:-}" ] || power_cycle
    # RECORD=yes: the capture goes to the user's home first (the case folder is root's).
    local record=() capture="/tmp/home-$who/capture.jsonl"
    if [ -n "$RECORD" ]; then
        rm -f "$capture"
        record=(--record "$capture")
    fi
    as "$who" timeout 120 "$CLI" "${record[@]}" --trace "$@" \
        >"$dir/kernel.out" 2>"$dir/kernel.err" </dev/null
    echo $? >"$dir/kernel.status"
    [ -z "$RECORD" ] || cp "$capture" "$dir/kernel.jsonl"
    printf '%s\n' "$@" >"$dir/args"
    echo "$who" >"$dir/user"
    echo "$name $check" >>"$OUT/order"
}

# A case judged here: NAME PROBLEM.
checked_case() {
    mkdir -p "$CASES/$1"
    printf '%s' "$2" >"$CASES/$1/problem"
    echo "$1 problem" >>"$OUT/order"
}

# as USER COMMAND...: runs the command as that user, with a home and state folder of its own
# (made by make_homes).
as() {
    local who="$1"
    shift
    local uid gid groups
    IFS=: read -r uid gid groups <<<"${USER_IDS[$who]}"
    if [ "$uid" = 0 ]; then
        HOME="/tmp/home-$who" XDG_STATE_HOME="/tmp/home-$who/state" "$@"
        return
    fi
    local membership=(--clear-groups)
    [ -z "$groups" ] || membership=(--groups="$groups")
    HOME="/tmp/home-$who" XDG_STATE_HOME="/tmp/home-$who/state" \
        setpriv --reuid="$uid" --regid="$gid" "${membership[@]}" --inh-caps=-all "$@"
}

make_homes() {
    local who uid gid
    for who in "${!USER_IDS[@]}"; do
        IFS=: read -r uid gid _ <<<"${USER_IDS[$who]}"
        mkdir -p "/tmp/home-$who/state"
        chown -R "$uid:$gid" "/tmp/home-$who"
    done
}

# --- The cases --------------------------------------------------------------------------------

# Every setting of `set`, with a value that changes it from the profile's, and the drive.
SETTINGS=(
    "C reading-mode performance" "C ambrisa perfect" "C real-time-ambrisa on"
    "C peak-power-reducer on" "C video-audio on" "C led-off on" "C smooth-tray off"
    "C bdr-high-speed on" "C bd-write-mode 2" "C dvd-write-mode 3" "D reading-mode high-speed"
    "D led-off on"
)

# Every command of halvern-drive, an argument list a line.
commands() {
    printf '%s\n' "list" "list --all" "settings" "--drive D settings" "status" "--drive D status"
    local entry letter setting value
    for entry in "${SETTINGS[@]}"; do
        read -r letter setting value <<<"$entry"
        echo "--drive $letter set $setting $value --yes"
        echo "--drive $letter set $setting $value --save --yes"
    done
    printf '%s\n' "reset --yes" "clear-counters" "cdcheck --quick" "--drive D cdcheck --quick" \
        "diagnose"
}

# The commands with one setting of each page (reading mode, LED OFF) on both drives: for a
# member of cdrom, and for root without sg, where every setter takes the same way to the drive.
# Root with sg tries every setting.
member_commands() {
    commands | grep -E -v ' set (ambrisa|real-time-ambrisa|peak-power-reducer|video-audio|smooth-tray|bdr-high-speed|bd-write-mode|dvd-write-mode) '
}

case_name() {
    local name="${*//--/}"
    echo "${name// /-}"
}

run_commands() {  # TAG USER CHECK [LIST]: LIST is the function that lists them (commands)
    local line
    while read -r line; do
        # shellcheck disable=SC2086
        run_case "$1-$(case_name $line)" "$2" "$3" $line
    done < <("${4:-commands}")
}

# Without sg the commands go to /dev/srN, where the kernel lets only a process with
# CAP_SYS_RAWIO send WRITE BUFFER: a member of cdrom reads the drive but cannot change
# anything (status's media query is a WRITE BUFFER too) and is told what it takes; a command
# that sends no vendor command must not be followed by that advice.
run_member_without_sg() {
    local line name
    while read -r line; do
        name="nosg-member-$(case_name $line)"
        case "$line" in
            *" set "* | *status | "reset --yes" | "clear-counters" | "cdcheck --quick")
                # shellcheck disable=SC2086
                run_case "$name" member "expect 1 CAP_SYS_RAWIO.*modprobe sg" $line
                ;;
            *)
                # shellcheck disable=SC2086
                run_case "$name" member "compare advice-only-when-refused" $line
                ;;
        esac
    done < <(member_commands)
}

# An outsider cannot open the nodes: each command that needs a drive says so and how to get
# access; list --all and diagnose still show the devices and why they cannot be used.
run_outsider() {  # TAG
    local tag="$1-outsider" line
    run_case "$tag-list" outsider "expect 1 usermod -aG cdrom" list
    run_case "$tag-list-all" outsider "stdout cannot open" list --all
    for line in "settings" "status" "set led-off on --yes" "reset --yes" "clear-counters" \
        "cdcheck --quick"; do
        # shellcheck disable=SC2086
        run_case "$tag-$(case_name $line)" outsider "expect 1 usermod -aG cdrom" $line
    done
    run_case "$tag-diagnose" outsider diagnose-verdict diagnose
    run_case "$tag-json-settings" outsider "json-error cannot-open" --json settings
    run_case "$tag-json-drive-C-settings" outsider "json-error cannot-open" --json --drive C settings
}

# The window starts and every page reads the first drive (hidden pages too); it is left alone
# until its capture has not grown for 20 s (Qt starts slowly under emulation) and then ended;
# the host replays the capture.
window_case() {
    local dir="$CASES/window-record"
    mkdir -p "$dir"
    rm -f /tmp/served-state/halvern-drive/*
    power_cycle
    QT_QPA_PLATFORM=offscreen timeout 300 "$WINDOW" --record "$dir/window.jsonl" \
        >"$dir/window.out" 2>"$dir/window.err" </dev/null &
    local pid=$! size=-1 quiet=0 now
    for _ in $(seq 480); do
        sleep 0.5
        now="$(stat -c %s "$dir/window.jsonl" 2>/dev/null || echo 0)"
        if [ "$now" = "$size" ] && [ "$now" != 0 ]; then
            quiet=$((quiet + 1))
            [ "$quiet" -lt 40 ] || break
        else
            quiet=0
            size="$now"
        fi
        kill -0 "$pid" 2>/dev/null || break
    done
    local problem=""
    if ! kill -0 "$pid" 2>/dev/null; then
        wait "$pid"
        problem="the window ended by itself (status $?): $(head -2 "$dir/window.err" | tr '\n' ' ')"
    else
        kill -TERM "$pid"
        wait "$pid" 2>/dev/null
    fi
    local lines
    lines="$(wc -l <"$dir/window.jsonl" 2>/dev/null || echo 0)"
    if [ -z "$problem" ] && [ "$lines" -lt 10 ]; then
        problem="the capture holds only $lines lines"
    fi
    [ -z "$problem" ] && cp "$dir/window.jsonl" "$CAPTURES/window.jsonl"
    checked_case window-record "$problem"
    log "window: $((lines - 1)) exchanges recorded"
}

# WATCH_START FILE-STEM: status --watch in the background, its pid in WATCH.
watch_start() {
    timeout 120 "$CLI" --trace status --watch >"$1.out" 2>"$1.err" </dev/null &
    WATCH=$!
}

# watch_stop FILE-STEM: Ctrl-C ends the watch; the problem if it was gone or does not end.
watch_stop() {
    local problem=""
    kill -0 "$WATCH" 2>/dev/null || problem="status --watch ended early: $(grep -v '^scsi' "$1.err" | tail -1)"
    kill -INT "$WATCH" 2>/dev/null
    wait "$WATCH"
    local status=$?
    [ "$status" -lt 124 ] || problem="${problem:+$problem; }status --watch did not end cleanly (status $status)"
    echo "$problem"
}

# The window on an X display of its own (Xvfb, no window manager), where keys reach it as they
# would from a person: offscreen a window takes no input, and only its Status page polls the
# drive by itself. WINDOW_START DIR: started, its pages read, its Status page shown and polling.
window_start() {
    local dir="$1"
    Xvfb :7 -screen 0 1024x768x24 -nolisten tcp >"$dir/xvfb.log" 2>&1 &
    XVFB=$!
    wait_for 20 test -e /tmp/.X11-unix/X7 || log "Xvfb did not start"
    DISPLAY=:7 timeout 300 "$WINDOW" --record "$dir/window.jsonl" >"$dir/window.out" \
        2>"$dir/window.err" </dev/null &
    WINDOW_PID=$!
    # Every page has read the drive when the capture stops growing (Qt starts slowly here).
    local size=-1 quiet=0 now
    for _ in $(seq 240); do
        sleep 0.5
        now="$(stat -c %s "$dir/window.jsonl" 2>/dev/null || echo 0)"
        if [ "$now" = "$size" ] && [ "$now" != 0 ]; then
            quiet=$((quiet + 1))
            [ "$quiet" -lt 6 ] || break
        else
            quiet=0
            size="$now"
        fi
        kill -0 "$WINDOW_PID" 2>/dev/null || break
    done
    # Setting1, Setting2, Status: two steps to the page that polls.
    DISPLAY=:7 timeout 30 python3 "$REPO/tests/kernel/press-keys.py" Control_L+Tab Control_L+Tab
    wait_for 20 test "$(stat -c %s "$dir/window.jsonl" 2>/dev/null || echo 0)" -gt "$size" ||
        log "window: its Status page does not poll"
}

# window_stop DIR: the problem if the window is gone or does not end on SIGTERM.
window_stop() {
    local problem=""
    if ! kill -0 "$WINDOW_PID" 2>/dev/null; then
        wait "$WINDOW_PID"
        problem="the window ended by itself (status $?): $(head -2 "$1/window.err" | tr '\n' ' ')"
    else
        kill -TERM "$WINDOW_PID"
        wait "$WINDOW_PID" 2>/dev/null
    fi
    kill "$XVFB" 2>/dev/null
    wait "$XVFB" 2>/dev/null
    echo "$problem"
}

# The window's capture: it met the drive gone, and after the last refusal its Status page read
# the drive again, several times and all good.
window_came_back() {  # CAPTURE LETTER
    python3 - "$1" "$2" <<'PY'
import json, sys
entries = [json.loads(line) for line in list(open(sys.argv[1]))[1:]]
mine = [e for e in entries if e.get("letter") == sys.argv[2] and "cdb" in e]
refused = [i for i, e in enumerate(mine) if "refused" in e]
if not refused:
    print("the window sent nothing while the drive was away (no refusal in its capture)")
    sys.exit()
after = mine[refused[-1] + 1:]
good = [e for e in after if e.get("status") == 0]
if len(good) < 3 or len(good) != len(after):
    print(f"after the drive came back the window sent {len(after)} commands, {len(good)} good")
PY
}

# A drive unplugged and plugged again while the window (its Status page) and status --watch
# run: the watch says that it went away and that it is back, then reads the drive again; the
# window's Status page reads it again. Then a disc ejected and inserted during status --watch.
come_and_go() {
    local dir="$CASES/come-and-go"
    mkdir -p "$dir"
    rm -f /tmp/served-state/halvern-drive/*
    power_cycle
    window_start "$dir"
    watch_start "$dir/watch"
    sleep 3
    local problem="" windowProblem=""
    unplug C
    block_of C >/dev/null && problem="the block node stayed after unplugging"
    wait_for 20 grep -q "drive C went away" "$dir/watch.err" ||
        problem="${problem:+$problem; }status --watch did not say that C went away"
    sleep 2
    plug C 0
    local back
    back="$(block_of C)" || problem="${problem:+$problem; }no block node after plugging again"
    wait_for 30 grep -q "drive C is back" "$dir/watch.err" ||
        problem="${problem:+$problem; }status --watch did not say that C is back"
    local lines
    lines="$(wc -l <"$dir/watch.out")"
    wait_for 20 bash -c "tail -n +$((lines + 1)) '$dir/watch.out' | grep -q 'Disc Type: CD-ROM'" ||
        problem="${problem:+$problem; }no reading of C after it came back"
    sleep 3
    local stopped
    stopped="$(watch_stop "$dir/watch")"
    checked_case unplug-plug-during-watch "${problem:+$problem; }$stopped"
    windowProblem="$(window_stop "$dir")"
    [ -n "$windowProblem" ] || windowProblem="$(window_came_back "$dir/window.jsonl" C)"
    checked_case unplug-plug-during-window "$windowProblem"
    log "unplugged and plugged C while the window and status --watch ran: it came back as" \
        "${back:-nothing}; $(grep -c -- '-> refused' "$dir/watch.err") refused commands in" \
        "the watch's trace"

    run_case after-replug-list root compare list
    run_case after-replug-list-all root compare "list --all"

    rm -f /tmp/served-state/halvern-drive/*
    power_cycle
    watch_start "$dir/eject-watch"
    sleep 2
    local node="/dev/${back:-sr0}"
    problem=""
    timeout 60 eject "$node" >"$dir/eject.out" 2>&1 ||
        problem="eject $node: $(tr '\n' ' ' <"$dir/eject.out")"
    sleep 3
    timeout 60 eject -t "$node" >>"$dir/eject.out" 2>&1 ||
        problem="${problem:+$problem; }eject -t $node: $(tail -1 "$dir/eject.out")"
    sleep 3
    stopped="$(watch_stop "$dir/eject-watch")"
    checked_case eject-insert-during-watch "${problem:+$problem; }$stopped"
    run_case after-eject-status root compare status
}

# A disc writer holds the block node with O_EXCL while it burns (a small stand-in holds it
# here): a change and a CD check are refused as busy, nothing is sent to the drive, and a
# status reading (which never makes that probe) still works.
exclusive_holder() {
    local dir="$CASES/exclusive-holder" node
    mkdir -p "$dir"
    node="/dev/$(block_of C)"
    python3 -c '
import os, sys, time
fd = os.open(sys.argv[1], os.O_RDONLY | os.O_EXCL | os.O_NONBLOCK)
print("held", flush=True)
time.sleep(300)' "$node" >"$dir/holder.out" 2>&1 &
    local holder=$!
    wait_for 10 grep -q held "$dir/holder.out" || log "exclusive holder: $(cat "$dir/holder.out")"
    run_case holder-set root "json-busy exclusive-holder" --json --wait 1 --drive C set led-off on --yes
    run_case holder-cdcheck root "json-busy exclusive-holder" --json --wait 1 cdcheck --quick
    run_case holder-status root compare status
    kill "$holder"
    wait "$holder" 2>/dev/null
}

# Two set --save runs at once on one served drive, a few rounds: each waits for the other, and
# both changes are kept (read again after the drive was switched off and on).
concurrent_saves() {
    local dir="$CASES/concurrent-saves" problem="" round led tray first second
    mkdir -p "$dir"
    rm -f /tmp/served-state/halvern-drive/*
    for round in 1 2 3; do
        if [ $((round % 2)) = 1 ]; then led=on tray=off; else led=off tray=on; fi
        power_cycle
        timeout 120 "$CLI" --wait 30 --drive C set led-off "$led" --save --yes \
            >"$dir/first-$round.out" 2>&1 </dev/null &
        first=$!
        timeout 120 "$CLI" --wait 30 --drive C set smooth-tray "$tray" --save --yes \
            >"$dir/second-$round.out" 2>&1 </dev/null &
        second=$!
        wait "$first" || problem="${problem:+$problem; }round $round: led-off ended with $?: $(tail -1 "$dir/first-$round.out")"
        wait "$second" || problem="${problem:+$problem; }round $round: smooth-tray ended with $?: $(tail -1 "$dir/second-$round.out")"
        power_cycle
        timeout 120 "$CLI" --drive C settings >"$dir/settings-$round.out" 2>&1 </dev/null
        grep -q "^led off: *$led$" "$dir/settings-$round.out" ||
            problem="${problem:+$problem; }round $round: led-off is not $led after the power cycle"
        grep -q "^smooth tray loading: *$tray$" "$dir/settings-$round.out" ||
            problem="${problem:+$problem; }round $round: smooth-tray is not $tray after the power cycle"
    done
    checked_case concurrent-set-save "$problem"
}

# udev's prober (cdrom_id --lock-media) locks the tray at every media change it hears of, so
# that it sees the eject button, and the lock stays until someone lifts it; the CD check lifts
# it before its first eject, with sg and without. Here the drive was switched on (udev probes
# it once a block node is opened), another program (a media player, say) holds the block node
# open, and udev's own prober locks the tray once more: the check must eject as on --emulate.
tray_locked_by_udev() {  # TAG
    local dir="$CASES/$1-tray-locked" node prober
    mkdir -p "$dir"
    node="/dev/$(block_of C)"
    prober="$(ls /usr/lib/udev/cdrom_id /lib/udev/cdrom_id 2>/dev/null | head -1)"
    rm -f /tmp/served-state/halvern-drive/*
    power_cycle
    settle_drives
    python3 -c '
import os, sys, time
fd = os.open(sys.argv[1], os.O_RDONLY | os.O_NONBLOCK)
print("open", flush=True)
time.sleep(300)' "$node" >"$dir/holder.out" 2>&1 &
    local holder=$!
    wait_for 10 grep -q open "$dir/holder.out" || log "tray holder: $(cat "$dir/holder.out")"
    timeout 60 "$prober" --lock-media "$node" >"$dir/prober.out" 2>&1 || log "cdrom_id failed"
    KEEP_POWER=yes run_case "$1-cdcheck-quick-tray-locked" root compare cdcheck --quick
    kill "$holder"
    wait "$holder" 2>/dev/null
}

# QEMU's own CD drives (scsi-cd behind virtio-scsi, after a disk so that sg0 is the disk), with
# the vendor and model of ours: they answer INQUIRY as one of ours but no vendor command, the
# empty VKD-M07 with 02/3A/00 (no medium) and the VKD-M09 with a disc with 05/20/00 (invalid
# command), as drives of other firmware would. They come last, with the served drives
# unplugged and sg loaded again, so they are drives C and D.
qemu_drive() {
    local letter
    for letter in C D; do
        unplug "$letter"
    done
    if [ ! -d /sys/module/sg ]; then
        umount /etc/modprobe.d
        modprobe sg
    fi
    modprobe virtio_scsi
    wait_for 30 test -e /sys/class/block/sr1/device/scsi_generic || {
        checked_case qemu-drive-seen "the kernel made no sr nodes with generic nodes of QEMU's drives"
        return
    }
    udevadm settle --timeout=30 2>/dev/null
    show_kernel_view
    local generic
    generic="/dev/$(ls /sys/class/block/sr0/device/scsi_generic)"
    local problem=""
    [ "$generic" != /dev/sg0 ] || problem="QEMU's first drive got sg0, the disk was to have it"
    checked_case qemu-drive-seen "$problem"

    export KEEP_POWER=yes
    # Asked and refused: the verdict names the family and the sense, never "cannot open".
    RECORD=yes
    run_case sg-root-qemu-list-all root "stdout names a VKD-M07, but it gave no identity answer: the identity command ended with sense 02/3A/00" list --all
    run_case sg-root-qemu-diagnose root "stdout names a VKD-M09, but it gave no identity answer: the identity command ended with sense 05/20/00" diagnose
    RECORD=""
    run_case qemu-root-list root "expect 1 no supported drive" list
    run_case qemu-root-json-drive-C-settings root "json-error unsupported-drive" --json --drive C settings
    run_case qemu-root-json-diagnose root json-diagnose --json diagnose
    # --drive E names no drive: nothing is sent, to C, D or any other.
    run_case qemu-root-drive-E-status root "expect-silent 1 no drive at letter E" --drive E status
    # What the kernel returned for a refused identity question: nothing (its residual is 0).
    checked_case qemu-capture-check-condition "$(python3 - "$CASES/sg-root-qemu-list-all/kernel.jsonl" <<'PY'
import json, sys
lines = [json.loads(line) for line in list(open(sys.argv[1]))[1:]]
failed = [e for e in lines if e.get("status") == 2 and e.get("direction") == "in"]
if len(failed) < 2:
    print(f"{len(failed)} refused reads in the capture, expected one for each drive")
for entry in failed:
    if entry.get("returned"):
        print(f"a CHECK CONDITION recorded as returning {len(entry['returned']) // 2} bytes")
        break
PY
)"
    # Not asked: a user who cannot open them is told so, by every command and by diagnose; the
    # refused opens are recorded, and replay with the same refusal and advice.
    RECORD=yes
    run_case qemu-outsider-list-all outsider "stdout cannot open" list --all
    run_case qemu-outsider-settings outsider "expect 1 usermod -aG cdrom" settings
    RECORD=""
    run_case qemu-outsider-diagnose outsider diagnose-verdict diagnose
    run_case qemu-outsider-json-settings outsider "json-error cannot-open" --json settings
    run_case qemu-outsider-json-drive-C-settings outsider "json-error cannot-open" --json --drive C settings
    # A generic node that is another device (here the disk's, bound over the drive's): the
    # advice names the device sysfs expects.
    local expected found
    expected="$(cat "/sys/class/scsi_generic/${generic#/dev/}/dev")"
    found="$(cat /sys/class/scsi_generic/sg0/dev)"
    mount --bind /dev/sg0 "$generic"
    run_case qemu-root-wrong-node-list root "expect 1 sysfs gives $expected, the node is $found" list
    run_case qemu-root-wrong-node-diagnose root "stdout $expected" diagnose
    umount "$generic"
    unset KEEP_POWER
}

# Without sg: the module is unloaded and kept from coming back (udev loads it for every new
# SCSI device), so the programs use /dev/srN.
unload_sg() {
    mkdir -p /tmp/modprobe.d
    cp -a /etc/modprobe.d/. /tmp/modprobe.d/ 2>/dev/null
    printf 'blacklist sg\ninstall sg /bin/false\n' >/tmp/modprobe.d/kernel-test-no-sg.conf
    mount --bind /tmp/modprobe.d /etc/modprobe.d
    # udevd reads the module configuration when it starts and when told to reload.
    udevadm control --reload
    rmmod sg
}

# --- Main -------------------------------------------------------------------------------------

log "guest kernel $(uname -r)"
modprobe dummy_hcd num=2
modprobe libcomposite
mountpoint -q /sys/kernel/config || mount -t configfs none /sys/kernel/config
modprobe usb_f_fs
modprobe usb-storage
modprobe sr_mod
modprobe sg
# udev gives the nodes to the cdrom group and carries the events of drives that come and go,
# as on a Debian system.
/lib/systemd/systemd-udevd --daemon 2>"$OUT/udevd.log"
udevadm settle --timeout=60
make_homes
: >"$OUT/order"

mkdir -p "$XDG_STATE_HOME/halvern-drive"
declare -A GADGET_PID
make_gadget C 0
make_gadget D 1
plug C 0 && plug D 1
show_kernel_view

SETTLE=""
RECORD=yes
run_commands sg-root root compare
run_case sg-root-set-led-off-saved root compare --drive C set led-off on --save --yes
run_case sg-root-settings-after-power-cycle root compare-kept settings
tray_locked_by_udev sg-root
RECORD=""
run_commands sg-member member compare member_commands
run_outsider sg
window_case
come_and_go
exclusive_holder
concurrent_saves

log "unloading sg"
if unload_sg; then
    # From here on the block nodes carry the commands: udev's probe of a drive that was switched
    # on would race the case (its shared flock on the node, its lock of the tray).
    SETTLE=yes
    show_kernel_view
    run_commands nosg-root root compare member_commands
    tray_locked_by_udev nosg-root
    run_member_without_sg
    run_outsider nosg
    problem=""
    [ -d /sys/module/sg ] && problem="sg was loaded again: $(ls /dev/sg* 2>/dev/null | tr '\n' ' ')"
    checked_case nosg-stayed-unloaded "$problem"
else
    checked_case nosg-stayed-unloaded "rmmod sg failed"
fi
qemu_drive

for letter in C D; do
    kill -TERM "${GADGET_PID[$letter]}" 2>/dev/null
done
cp /tmp/gadget-*.log "$OUT/" 2>/dev/null
dmesg >"$OUT/dmesg.txt"
log "guest done"
