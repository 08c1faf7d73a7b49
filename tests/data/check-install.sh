#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# check-install.sh BUILD_DIR BINDIR DATADIR MANDIR MODULES_LOAD_DIR UNIT_DIR: installs the build into a
# fresh DESTDIR under a prefix of its own and checks that every file is where it belongs, and
# nothing that must not be installed is.
set -euo pipefail
build_dir="$1" bindir="$2" datadir="$3" mandir="$4" modulesdir="$5" unitdir="$6"

destdir=$(mktemp -d)
trap 'rm -rf "$destdir"' EXIT
prefix=/opt/halvern-test
DESTDIR="$destdir" cmake --install "$build_dir" --prefix "$prefix" >/dev/null
root="$destdir$prefix"

id=org.halvern.BDDriveUtility
expected=(
    "$bindir/halvern-drive"
    "$datadir/applications/$id.desktop"
    "$datadir/metainfo/$id.metainfo.xml"
    "$datadir/icons/hicolor/scalable/apps/$id.svg"
    "$mandir/man1/halvern-drive.1"
    "$mandir/man1/HalvernBDDriveUtility_VKD-M07.1"
    "$datadir/bash-completion/completions/halvern-drive"
    "$modulesdir/halvern-drive.conf"
    "$unitdir/halvern-drive-metrics.service"
    "$unitdir/halvern-drive-metrics.timer"
)
if [ -f "$build_dir/app/HalvernBDDriveUtility_VKD-M07" ]; then
    expected+=("$bindir/HalvernBDDriveUtility_VKD-M07")
    for size in 16 22 24 32 48 64 128 256; do
        expected+=("$datadir/icons/hicolor/${size}x${size}/apps/$id.png")
    done
    for family in VKD-M07 VKD-M09; do
        for language in English Japanese; do
            expected+=("$datadir/halvern-drive/help/${family}_${language}/index.html")
        done
    done
fi

status=0
for file in "${expected[@]}"; do
    if [ ! -f "$root/$file" ]; then
        echo "missing: $prefix/$file"
        status=1
    fi
done
for program in "$root/$bindir"/*; do
    if [ ! -x "$program" ]; then
        echo "not executable: $program"
        status=1
    fi
done
# The launcher belongs on the installation medium, never on PATH.
if [ -e "$root/$bindir/setup" ]; then
    echo "installed on PATH: $prefix/$bindir/setup"
    status=1
fi
# Nothing lands outside the prefix.
outside=$(cd "$destdir" && find . -type f ! -path ".$prefix/*")
if [ -n "$outside" ]; then
    echo "installed outside $prefix:"
    echo "$outside"
    status=1
fi
# The service runs the installed program, wherever the prefix puts it.
if ! grep -qx "ExecStart=$prefix/$bindir/halvern-drive metrics --output .*" \
    "$root/$unitdir/halvern-drive-metrics.service"; then
    echo "the metrics service does not run $prefix/$bindir/halvern-drive"
    status=1
fi
# Each PNG icon has the size its folder names.
if command -v file >/dev/null; then
    for png in "$root/$datadir"/icons/hicolor/*x*/apps/*.png; do
        size=$(basename "$(dirname "$(dirname "$png")")")
        if ! file "$png" | grep -q "${size/x/ x },"; then
            echo "wrong size: $png ($(file -b "$png"))"
            status=1
        fi
    done
fi
exit "$status"
