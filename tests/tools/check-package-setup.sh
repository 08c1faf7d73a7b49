#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# check-package-setup.sh COMMON_SH: how scripts/common.sh installs a missing package for a user
# who is not root: through sudo with the frontend kept and the lock waited for, and without
# sudo, the command to run as root instead of "sudo: command not found".
set -uo pipefail
common="$1"
if [ "$(id -u)" -ne 0 ] || ! command -v setpriv >/dev/null; then
    echo "needs root and setpriv to act as another user: skipped"
    exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
mkdir -p "$work/with-sudo" "$work/without-sudo"
# Just the tools common.sh uses, so that PATH decides whether sudo exists.
for tool in bash dpkg-query grep id nproc dirname cat; do
    for folder in with-sudo without-sudo; do
        ln -s "$(command -v "$tool")" "$work/$folder/$tool"
    done
done
cat >"$work/with-sudo/sudo" <<'SUDO'
#!/bin/sh
printf '%s\n' "$*" >>"$(dirname "$0")/../sudo.log"
SUDO
chmod 755 "$work/with-sudo/sudo"
touch "$work/sudo.log"
chmod 666 "$work/sudo.log"
# A copy nobody can read wherever the checkout lies (a root's home, say).
mkdir -p "$work/scripts"
install -m 644 "$common" "$work/scripts/common.sh"
common="$work/scripts/common.sh"

# As nobody, ask for a package that is surely not installed.
as_user() {
    setpriv --reuid=65534 --regid=65534 --clear-groups env -i PATH="$work/$1" HOME=/ \
        bash -c "source '$common'; install_missing_packages halvern-no-such-package" 2>&1
}

status=0
output=$(as_user without-sudo)
if [ $? -eq 0 ] || [[ "$output" != *"Run as root"* ]] ||
    [[ "$output" != *"apt-get install -y --no-install-recommends"*"halvern-no-such-package"* ]]; then
    echo "without sudo: expected the command to run as root and a failure, got:"
    echo "$output"
    status=1
fi

as_user with-sudo >/dev/null
expected_update="env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 update -qq"
expected_install="env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends"
if [ "$(sed -n 1p "$work/sudo.log")" != "$expected_update" ] ||
    [[ "$(sed -n 2p "$work/sudo.log")" != "$expected_install"*"halvern-no-such-package"* ]]; then
    echo "with sudo: expected the frontend through env and the lock timeout, sudo got:"
    cat "$work/sudo.log"
    status=1
fi
exit "$status"
