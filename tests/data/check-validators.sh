#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# check-validators.sh desktop|metainfo|man SOURCE_DIR: runs the validator of one kind of file.
# Exit 77 (skipped) when the validator is not installed.
set -euo pipefail
kind="$1"
source_dir="$2"

need() {
    if ! command -v "$1" >/dev/null; then
        echo "$1 is not installed: skipped"
        exit 77
    fi
}

case "$kind" in
    desktop)
        need desktop-file-validate
        # Hints count too: a clean entry has none.
        output=$(desktop-file-validate "$source_dir"/data/*.desktop 2>&1)
        if [ -n "$output" ]; then
            echo "$output"
            exit 1
        fi
        ;;
    metainfo)
        need appstreamcli
        appstreamcli validate --no-net --explain "$source_dir"/data/*.metainfo.xml
        ;;
    man)
        need man
        status=0
        for page in "$source_dir"/docs/man/*.[1-8]; do
            # man prints groff's warnings on standard error and still succeeds: any is a fault.
            warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
            if [ -n "$warnings" ]; then
                echo "$page:"
                echo "$warnings"
                status=1
            fi
            if ! lexgrog "$page" >/dev/null; then
                echo "$page: no NAME section whatis can read"
                status=1
            fi
        done
        exit "$status"
        ;;
    *)
        echo "unknown kind $kind" >&2
        exit 2
        ;;
esac
