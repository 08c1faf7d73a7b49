#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# check-medium.sh SETUP SOURCE_DIR: lays out an installation medium (the launcher, both
# installers, a stand-in package) and runs it as a user would, in Japanese and in English,
# answering on the terminal. The installers only show their install command (dry run).
set -uo pipefail
setup="$1"
source_dir="$2"
command -v dpkg-deb >/dev/null || { echo "dpkg-deb is not installed: skipped"; exit 77; }

medium=$(mktemp -d)
trap 'rm -rf "$medium"' EXIT
mkdir -p "$medium/Jpn" "$medium/Eng" "$medium/packages" "$medium/pkg/DEBIAN"
install -m 755 "$setup" "$medium/setup"
install -m 755 "$source_dir/medium/Jpn/setup.exe" "$medium/Jpn/setup.exe"
install -m 755 "$source_dir/medium/Eng/setup.exe" "$medium/Eng/setup.exe"
install -m 644 "$source_dir/medium/install-package.sh" "$medium/packages/"
printf 'Package: halvern-medium-test\nVersion: 9.9\nArchitecture: all\nMaintainer: t <t@example.org>\nDescription: t\n' \
    >"$medium/pkg/DEBIAN/control"
dpkg-deb --build --root-owner-group "$medium/pkg" "$medium/packages/halvern-medium-test_9.9_all.deb" >/dev/null
rm -rf "$medium/pkg"

status=0
# run LOCALE_VARIABLE=VALUE INPUT EXPECTED_STATUS EXPECTED_TEXT [TEXT_THAT_MUST_NOT_APPEAR]
run() {
    local locale="$1" input="$2" wanted_status="$3" wanted="$4" unwanted="${5:-}" output got
    output=$(cd "$medium" && printf '%b' "$input" |
        env -u LC_ALL -u LC_MESSAGES -u LANG -u LANGUAGE "$locale" HALVERN_SETUP_NO_GUI=1 \
            HALVERN_SETUP_DRY_RUN=1 ./setup 2>/dev/null)
    got=$?
    if [ "$got" -ne "$wanted_status" ]; then
        echo "$locale, input '$input': exit status $got, expected $wanted_status"
        status=1
    fi
    if [[ "$output" != *"$wanted"* ]]; then
        echo "$locale, input '$input': no '$wanted' in:"
        echo "$output"
        status=1
    fi
    if [ -n "$unwanted" ] && [[ "$output" == *"$unwanted"* ]]; then
        echo "$locale, input '$input': '$unwanted' should not appear in:"
        echo "$output"
        status=1
    fi
}

deb="$medium/packages/halvern-medium-test_9.9_all.deb"
# No at the launcher: no installer runs.
run LC_ALL=ja_JP.UTF-8 'n\n' 1 "" "Halvern BD ドライブユーティリティ 9.9"
# Yes twice: the Japanese installer asks and installs the medium's package.
run LC_ALL=ja_JP.UTF-8 'y\ny\n' 0 "実行するコマンド："
run LC_ALL=ja_JP.UTF-8 'y\ny\n' 0 "install -y --no-install-recommends \"\$1\" sh $deb"
run LC_MESSAGES=ja_JP.UTF-8 'y\nn\n' 0 "何もインストールしませんでした。"
# Any other locale: the English installer; its No installs nothing.
run LANG=en_GB.UTF-8 'y\nn\n' 0 "Nothing was installed." "実行"
run LANG=en_GB.UTF-8 'y\ny\n' 0 "Would run:"
run LANG=en_GB.UTF-8 'y\n' 0 "Nothing was installed."

# The installers on their own: No, or the end of input, is status 1.
for installer in Jpn Eng; do
    (cd "$medium" && HALVERN_SETUP_NO_GUI=1 HALVERN_SETUP_DRY_RUN=1 "./$installer/setup.exe" </dev/null >/dev/null)
    if [ $? -ne 1 ]; then
        echo "$installer/setup.exe: end of input did not give status 1"
        status=1
    fi
done
exit "$status"
