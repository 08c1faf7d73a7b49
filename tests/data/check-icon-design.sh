#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# check-icon-design.sh ICON_TOOL SVG: the theme's scalable icon, drawn by librsvg, against the
# window's own drawing of the icon, at two sizes.
set -uo pipefail
tool="$1"
svg="$2"
command -v rsvg-convert >/dev/null || { echo "rsvg-convert is not installed: skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for size in 128 256; do
    rsvg-convert -w "$size" -h "$size" "$svg" -o "$work/icon-$size.png" || exit 1
    QT_QPA_PLATFORM=offscreen "$tool" --compare "$work/icon-$size.png" 2>/dev/null || status=1
done
exit "$status"
