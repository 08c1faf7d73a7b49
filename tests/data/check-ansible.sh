#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# check-ansible.sh SOURCE_DIR HALVERN_DRIVE: the example playbook passes ansible-playbook's
# syntax check, and against localhost on the emulated drives (the install tasks skipped) a run
# in check mode reports a change and makes none, the first run reports changed and the second
# nothing changed.
set -uo pipefail
source_dir="$1"
program="$2"
playbook="$source_dir/docs/ansible/playbook.yml"
if ! command -v ansible-playbook >/dev/null; then
    echo "ansible-playbook is not installed (Debian's ansible-core)"
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ANSIBLE_LOCAL_TEMP="$work/ansible-local" ANSIBLE_REMOTE_TEMP="$work/ansible-remote"
: >"$work/ansible.cfg"
export ANSIBLE_NOCOLOR=1 ANSIBLE_CONFIG="$work/ansible.cfg" HOME="$work"
status=0

if ! ansible-playbook --syntax-check -i localhost, "$playbook" >"$work/syntax.log" 2>&1; then
    echo "ansible-playbook --syntax-check failed:"
    cat "$work/syntax.log"
    exit 1
fi

# run NAME EXPECTED_CHANGED [ansible-playbook options...]: one run, and its recap's changed
# count against the expected one.
run() {
    local name="$1" expected="$2"
    shift 2
    local extra
    extra=$(printf '{"halvern_drive": "%s", "halvern_drive_options": ["--emulate"],
        "halvern_environment": {"XDG_STATE_HOME": "%s"}}' "$program" "$work/state")
    if ! timeout 120 ansible-playbook -i localhost, -c local --skip-tags install -e "$extra" \
        "$@" "$playbook" >"$work/$name.log" 2>&1; then
        echo "$name: ansible-playbook failed:"
        cat "$work/$name.log"
        status=1
        return
    fi
    local changed
    changed=$(grep -oE 'localhost +: .*changed=[0-9]+' "$work/$name.log" | grep -oE 'changed=[0-9]+')
    if [ "$changed" != "changed=$expected" ]; then
        echo "$name: $changed, not changed=$expected:"
        cat "$work/$name.log"
        status=1
    fi
}

settings() {
    XDG_STATE_HOME="$work/state" "$program" --emulate --json settings
    XDG_STATE_HOME="$work/state" "$program" --emulate --drive E --json settings
}

before=$(settings)
run check-mode 1 --check
if [ "$(settings)" != "$before" ]; then
    echo "the run in check mode changed the drives"
    status=1
fi
run first 1
if [ "$(settings)" = "$before" ]; then
    echo "the first run did not change the drives"
    status=1
fi
run second 0
exit "$status"
