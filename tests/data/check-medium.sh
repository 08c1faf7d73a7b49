#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# check-medium.sh LAUNCHER_BUILD_DIR SOURCE_DIR: lays out an installation medium as
# scripts/package does (the launcher, both installers, a stand-in package) and runs it as a
# user would: on the terminal in Japanese and in English (the installers only show their
# install command: dry run), and from a desktop with no terminal, where stand-ins for zenity
# and pkexec on PATH answer and record. Then the ISO image's times.
set -uo pipefail
launcher="$1"
source_dir="$2"
command -v dpkg-deb >/dev/null || { echo "dpkg-deb is not installed: skipped"; exit 77; }
source "$source_dir/scripts/medium.sh"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# Every program the checks start ends within this many seconds.
deadline=60
stand_ins="$scratch/bin"
mkdir -p "$stand_ins" "$scratch/pkg/DEBIAN"
printf 'Package: halvern-medium-test\nVersion: 9.9\nArchitecture: all\nMaintainer: t <t@example.org>\nDescription: t\n' \
    >"$scratch/pkg/DEBIAN/control"
deb="$scratch/halvern-medium-test_9.9_all.deb"
dpkg-deb --build --root-owner-group "$scratch/pkg" "$deb" >/dev/null
# No Qt module on this medium: the desktop is asked through the zenity stand-in.
medium="$scratch/medium"
lay_out_medium "$medium" "$launcher" "$deb" "$source_dir"
rm -f "$medium/packages/setup-qt.so"
deb="$medium/packages/halvern-medium-test_9.9_all.deb"

status=0
fail() {
    echo "FAIL: $*"
    status=1
}

# expect NAME OUTPUT WANTED...: each WANTED is a text OUTPUT must hold, or !TEXT it must not.
expect() {
    local name="$1" output="$2" wanted
    shift 2
    for wanted in "$@"; do
        if [[ "$wanted" == !* ]]; then
            [[ "$output" != *"${wanted#!}"* ]] || fail "$name: '${wanted#!}' should not be in:
$output"
        else
            [[ "$output" == *"$wanted"* ]] || fail "$name: no '$wanted' in:
$output"
        fi
    done
}

# A dpkg-query that knows this package as INSTALLED_VERSION (unset: not installed) and no
# Japanese font; the rest goes to the real one. fc-list finds no Japanese font either.
cat >"$stand_ins/dpkg-query" <<'EOF'
#!/bin/sh
for a; do package="$a"; done
case "$package" in
    halvern-medium-test)
        [ -n "${INSTALLED_VERSION:-}" ] || exit 1
        printf 'install ok installed %s' "$INSTALLED_VERSION"
        exit 0 ;;
    fonts-*) exit 1 ;;
esac
exec /usr/bin/dpkg-query "$@"
EOF
printf '#!/bin/sh\nexit 0\n' >"$stand_ins/fc-list"
chmod +x "$stand_ins"/*

# run LOCALE_VARIABLE=VALUE INPUT: setup on the terminal (the answers from INPUT) with the
# installers in dry run; sets output and got (the exit status).
run() {
    local locale="$1" input="$2"
    shift 2
    output=$(cd "$medium" && printf '%b' "$input" |
        env -u LC_ALL -u LC_MESSAGES -u LANG -u LANGUAGE -u DISPLAY -u WAYLAND_DISPLAY \
            "$locale" PATH="$stand_ins:$PATH" HALVERN_SETUP_NO_GUI=1 HALVERN_SETUP_DRY_RUN=1 "$@" \
            timeout "$deadline" ./setup 2>&1)
    got=$?
}

# expect_run NAME STATUS WANTED...
expect_run() {
    local name="$1" wanted_status="$2"
    shift 2
    [ "$got" -eq "$wanted_status" ] || fail "$name: exit status $got, expected $wanted_status"
    expect "$name" "$output" "$@"
}

echo "=== on the terminal ==="
run LC_ALL=ja_JP.UTF-8 'n\n'
expect_run "No at the launcher" 1 "!Halvern BD ドライブユーティリティ 9.9"
run LC_ALL=ja_JP.UTF-8 'y\ny\n'
expect_run "Japanese" 0 "Halvern BD ドライブユーティリティ 9.9" "実行するコマンド：" \
    "fonts-ipafont-gothic もインストールします" \
    "install -y \"\$@\"' sh --no-install-recommends $deb fonts-ipafont-gothic" "!--reinstall"
# Once an installer has started, setup's own status is 0, whatever the installer's.
run LC_MESSAGES=ja_JP.UTF-8 'y\nn\n'
expect_run "Japanese No" 0 "何もインストールしませんでした。"
run LANG=en_GB.UTF-8 'y\nn\n'
expect_run "English No" 0 "Nothing was installed." "!実行"
run LANG=en_GB.UTF-8 'y\ny\n'
expect_run "English" 0 "Would run:" "sh --no-install-recommends $deb" "!fonts-ipafont" "!--reinstall"
run LANG=en_GB.UTF-8 'y\n'
expect_run "English end of input" 0 "Nothing was installed."
# The same version installed: installed again, as said; another one: replaced.
run LANG=en_GB.UTF-8 'y\ny\n' INSTALLED_VERSION=9.9
expect_run "already installed" 0 "installed again" "sh --no-install-recommends --reinstall $deb"
run LANG=en_GB.UTF-8 'y\ny\n' INSTALLED_VERSION=9.8
expect_run "upgrade" 0 "replaces the installed version 9.8" "!--reinstall"
# A decoy folder on CDPATH that has what the installers look for.
mkdir -p "$scratch/decoy/Eng" "$scratch/decoy/packages"
printf 'echo decoy\n' >"$scratch/decoy/packages/install-package.sh"
run LANG=en_GB.UTF-8 'y\ny\n' CDPATH="$scratch/decoy"
expect_run "CDPATH" 0 "Would run:" "sh --no-install-recommends $deb" "!decoy"

# The installers on their own: No, or the end of input, is status 1; a path starting with "-"
# is a path.
ln -s "$medium" "$scratch/-medium"
for installer in Jpn Eng; do
    (cd "$medium" && HALVERN_SETUP_NO_GUI=1 HALVERN_SETUP_DRY_RUN=1 \
        timeout "$deadline" "./$installer/setup.exe" </dev/null >/dev/null)
    got=$?
    [ "$got" -eq 1 ] || fail "$installer/setup.exe: end of input gave status $got, expected 1"
    output=$(cd "$scratch" && printf 'y\n' | HALVERN_SETUP_NO_GUI=1 HALVERN_SETUP_DRY_RUN=1 \
        timeout "$deadline" env -- "-medium/$installer/setup.exe" 2>&1)
    got=$?
    expect_run "$installer/setup.exe from -medium" 0 "$deb"
done

# A damaged package: said once, before any question.
damaged="$scratch/damaged"
cp -a "$medium" "$damaged"
size=$(stat -c %s "$deb")
truncate -s $((size - 100)) "$damaged/packages/halvern-medium-test_9.9_all.deb"
output=$(cd "$damaged" && printf 'y\ny\n' | LANG=en_GB.UTF-8 HALVERN_SETUP_NO_GUI=1 \
    HALVERN_SETUP_DRY_RUN=1 timeout "$deadline" ./setup 2>&1)
got=$?
expect_run "damaged package" 0 "package on this medium is damaged" "!Install the Halvern" \
    "!Would run"
[ "$(grep -c "dpkg-deb: error" <<<"$output")" -eq 1 ] || fail "damaged package reported twice:
$output"

# No root, no sudo, no pkexec: the command to run as root, quoted so that a medium path with a
# quote in it can be pasted. PATH holds only what the installer needs.
quoted="$scratch/it's \$medium"
cp -a "$medium" "$quoted"
bare="$scratch/bare"
mkdir -p "$bare"
for tool in dirname dpkg-deb mktemp tail tee env sh tar xz cat; do
    ln -s "$(command -v "$tool")" "$bare/$tool"
done
cp "$stand_ins/dpkg-query" "$stand_ins/fc-list" "$bare/"
printf '#!/bin/sh\n[ "$1" = -u ] && { echo 1000; exit 0; }\nexec /usr/bin/id "$@"\n' >"$bare/id"
chmod +x "$bare/id"
output=$(cd "$quoted" && printf 'y\n' | PATH="$bare" LANG=C HALVERN_SETUP_NO_GUI=1 \
    "$(command -v timeout)" "$deadline" ./Eng/setup.exe 2>&1)
got=$?
expect_run "no sudo" 1 "neither sudo nor pkexec" "!Install the Halvern"
command_line=$(tail -n 1 <<<"$output")
# The shell reads the printed line back into the words the installer meant.
words=$(PATH=/usr/bin:/bin bash -c "apt-get() { printf '%s\n' \"\$@\"; }; $command_line")
[ "$words" = "install
--no-install-recommends
$quoted/packages/halvern-medium-test_9.9_all.deb" ] || fail "the printed command reads back as:
$words"

echo "=== from a desktop, without a terminal ==="
# zenity answers the launcher's question (caption "message") with LAUNCHER_ANSWER, the
# installer's with INSTALLER_ANSWER, and records every call; pkexec records its command,
# prints PKEXEC_OUTPUT and ends with PKEXEC_STATUS; the user is not root.
desktop="$scratch/desktop-bin"
mkdir -p "$desktop"
cat >"$desktop/zenity" <<EOF
#!/bin/sh
{ printf '%s\n' "\$@"; echo "--end--"; } >>"$scratch/zenity.log"
case "\$1 \$2" in
    "--question --icon-name=dialog-error") exit "\$LAUNCHER_ANSWER" ;;
    --question*) exit "\$INSTALLER_ANSWER" ;;
esac
exit 0
EOF
cat >"$desktop/pkexec" <<EOF
#!/bin/sh
printf '%s\n' "\$@" >"$scratch/pkexec.log"
printf '%s\n' "\$PKEXEC_OUTPUT"
exit "\$PKEXEC_STATUS"
EOF
cp "$bare/id" "$desktop/id"
chmod +x "$desktop"/*

# desktop_run LOCALE LAUNCHER_ANSWER INSTALLER_ANSWER PKEXEC_STATUS [PKEXEC_OUTPUT]
desktop_run() {
    rm -f "$scratch/zenity.log" "$scratch/pkexec.log"
    (cd "$medium" && env -u LC_ALL -u LC_MESSAGES -u LANGUAGE -u HALVERN_SETUP_NO_GUI \
        -u HALVERN_SETUP_DRY_RUN -u QT_QPA_PLATFORM LANG="$1" DISPLAY=:0 \
        PATH="$desktop:$stand_ins:$PATH" LAUNCHER_ANSWER="$2" INSTALLER_ANSWER="$3" \
        PKEXEC_STATUS="$4" PKEXEC_OUTPUT="${5:-}" timeout "$deadline" ./setup \
        </dev/null >/dev/null 2>&1)
    got=$?
    dialogs=$(cat "$scratch/zenity.log" 2>/dev/null)
    elevated=$(cat "$scratch/pkexec.log" 2>/dev/null)
}

desktop_run en_GB.UTF-8 0 0 0
[ "$got" -eq 0 ] || fail "desktop install: setup ended with $got"
expect "desktop install: dialogs" "$dialogs" "--title=message" \
    "--title=Halvern BD Drive Utility" "Halvern BD Drive Utility 9.9" \
    "Install the Halvern BD Drive Utility and the packages it needs?" \
    "--text=The Halvern BD Drive Utility was installed." "!--error"
expect "desktop install: pkexec" "$elevated" "DEBIAN_FRONTEND=noninteractive" "$deb"
desktop_run ja_JP.UTF-8 0 0 0
expect "Japanese desktop install" "$dialogs" "--ok-label=はい(_Y)" \
    "日本語の表示に使うフォント" "--text=Halvern BD ドライブユーティリティをインストールしました。"
expect "Japanese desktop install: pkexec" "$elevated" "fonts-ipafont-gothic"
desktop_run en_GB.UTF-8 0 1 0
[ "$got" -eq 0 ] || fail "desktop No: setup ended with $got"
expect "desktop No" "$dialogs" "--info" "--text=Nothing was installed."
[ -z "$elevated" ] || fail "desktop No: pkexec ran"
desktop_run en_GB.UTF-8 0 0 126
expect "pkexec dismissed" "$dialogs" "--text=Nothing was installed." "!--error"
desktop_run en_GB.UTF-8 0 0 100 "E: Unable to locate package libqt6widgets6"
expect "apt failed" "$dialogs" "--error" "--text=The installation failed. The last messages of apt:" \
    "E: Unable to locate package libqt6widgets6"
desktop_run en_GB.UTF-8 1 0 0
[ "$got" -eq 1 ] || fail "desktop No at the launcher: setup ended with $got"
expect "desktop No at the launcher" "$dialogs" "--title=message" "!Halvern BD Drive Utility 9.9"

echo "=== the ISO image ==="
if command -v xorriso >/dev/null; then
    # The files' times and the volume's are SOURCE_DATE_EPOCH, whenever the files were made.
    epoch=1600000000
    SOURCE_DATE_EPOCH=$epoch write_medium_iso "$medium" "$scratch/a.iso" TEST 2>/dev/null ||
        fail "write_medium_iso"
    touch -d '2001-02-03 04:05:06' "$medium/setup" "$medium/Eng"
    SOURCE_DATE_EPOCH=$epoch write_medium_iso "$medium" "$scratch/b.iso" TEST 2>/dev/null
    cmp -s "$scratch/a.iso" "$scratch/b.iso" || fail "the same medium gave two different images"
    mkdir "$scratch/extracted"
    timeout "$deadline" xorriso -osirrox on -indev "$scratch/a.iso" -extract / "$scratch/extracted" \
        >/dev/null 2>&1 || fail "xorriso could not read the image"
    others=$(find "$scratch/extracted" -mindepth 1 ! -newermt "@$((epoch + 1))" -newermt "@$((epoch - 1))" \
        -prune -o -mindepth 1 -print)
    [ -z "$others" ] || fail "times other than SOURCE_DATE_EPOCH in the image: $others"
    [ -x "$scratch/extracted/setup" ] && [ -x "$scratch/extracted/Jpn/setup.exe" ] ||
        fail "the image lost the execute bits"
else
    echo "xorriso is not installed: the image is not checked"
fi
exit "$status"
