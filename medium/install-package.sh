# SPDX-License-Identifier: GPL-3.0-or-later
# The installer shared by Jpn/setup.exe and Eng/setup.exe, which set the texts (MSG_*), the
# folder they were started from (installer_folder) and source this file. It checks the package
# in packages/ on this medium, asks, installs it with apt (which resolves its dependencies) and
# says what it did: on the terminal, and without one in the desktop's dialogs (packages/
# setup-dialog: Qt, zenity or kdialog), with pkexec asking for the password in its own.
# HALVERN_SETUP_NO_GUI=1 keeps every question on the terminal; HALVERN_SETUP_DRY_RUN=1 shows
# the install command instead of running it.

say() {
    printf '%s\n' "$*"
}

have() {
    command -v "$1" >/dev/null 2>&1
}

gui_allowed() {
    [ "${HALVERN_SETUP_NO_GUI:-0}" = "0" ] || return 1
    # The platforms that draw nowhere, as the launcher reads them.
    case "${QT_QPA_PLATFORM:-}" in
        offscreen* | minimal*) return 1 ;;
    esac
    [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]
}

# One word as a POSIX shell reads it back: bare when it is plain, else in single quotes.
shell_word() {
    local word="$1"
    if [[ -n "$word" && "$word" != *[!A-Za-z0-9_./=:,+@%-]* ]]; then
        printf '%s' "$word"
    else
        printf "'%s'" "${word//\'/\'\\\'\'}"
    fi
}

# The words of a command, each quoted as needed, so that it can be pasted as it stands.
shell_command() {
    local word line=""
    for word in "$@"; do
        line+="${line:+ }$(shell_word "$word")"
    done
    printf '%s' "$line"
}

medium=$(cd -P -- "$installer_folder/.." && pwd -P) || exit 1

# Without a terminal on a desktop, the questions and the outcome go to dialogs.
use_dialogs=false
if ! [ -t 0 ] && gui_allowed; then
    use_dialogs=true
fi

# dialog KIND TEXT: KIND is question, info or error. 0 for Yes (or a message shown), 1 for No,
# 2 when no dialog can be shown (remembered, so it is tried once).
dialog() {
    "$use_dialogs" || return 2
    local status=0
    "$medium/packages/setup-dialog" "$1" "$MSG_TITLE" "$2" </dev/null || status=$?
    case "$status" in
        0 | 1) return "$status" ;;
    esac
    use_dialogs=false
    return 2
}

# tell KIND TEXT: the outcome, on standard output and in a dialog when there is no terminal.
tell() {
    say "$2"
    dialog "$1" "$2"
    return 0
}

# Yes or no: in the desktop's dialog, else a line of standard input (y or Y is Yes; anything
# else, or the end of input, is No). Without a terminal and without a dialog, pkexec's own
# password dialog asks.
confirm() {
    local question="$1" answer status=0
    dialog question "$question" || status=$?
    case "$status" in
        0) return 0 ;;
        1) return 1 ;;
    esac
    if ! [ -t 0 ] && [ "${elevate[0]:-}" = pkexec ]; then
        return 0
    fi
    printf '%s [y/N] ' "$question"
    if ! IFS= read -r answer; then
        echo
        return 1
    fi
    # Input that is no terminal is not echoed: show the answer, so the record reads right.
    [ -t 0 ] || printf '%s\n' "$answer"
    [[ "$answer" == [yY]* ]]
}

has_japanese_font() {
    if have fc-list && [ -n "$(fc-list :lang=ja family 2>/dev/null)" ]; then
        return 0
    fi
    local font
    for font in fonts-ipafont-gothic fonts-ipaexfont-gothic fonts-noto-cjk fonts-vlgothic \
        fonts-takao-gothic; do
        if [ "$(dpkg-query -W -f='${Status}' "$font" 2>/dev/null)" = "install ok installed" ]; then
            return 0
        fi
    done
    return 1
}

shopt -s nullglob
packages=("$medium"/packages/*.deb)
if [ "${#packages[@]}" -ne 1 ]; then
    tell error "$MSG_NO_PACKAGE $medium/packages/"
    exit 1
fi
package_file="${packages[0]}"
# The whole archive is read once before anything is asked: a damaged file (a bad copy, a
# scratched disc) is reported here, once, and nobody is asked for a password for it.
if ! fields=$(dpkg-deb --show --showformat='${Package} ${Version}' "$package_file" 2>&1) ||
    ! problem=$(dpkg-deb --fsys-tarfile "$package_file" 2>&1 >/dev/null); then
    tell error "$MSG_DAMAGED $package_file
${problem:-$fields}"
    exit 1
fi
name="${fields%% *}"
version="${fields#* }"
installed=$(dpkg-query -W -f='${Status} ${Version}' "$name" 2>/dev/null || true)

# What is said before the question, on the terminal or in the question's dialog.
notes=("$MSG_TITLE $version")
options=(--no-install-recommends)
case "$installed" in
    "install ok installed $version")
        notes+=("$MSG_ALREADY")
        options+=(--reinstall)
        ;;
    "install ok installed "*) notes+=("$MSG_UPGRADE ${installed##* }") ;;
esac
extra_packages=()
if [ -n "${JAPANESE_FONT:-}" ] && ! has_japanese_font; then
    notes+=("$MSG_FONT")
    extra_packages+=("$JAPANESE_FONT")
fi

# Root runs apt itself; anyone else through pkexec (a desktop's password dialog) or sudo.
if [ "$(id -u)" -eq 0 ]; then
    elevate=()
elif gui_allowed && have pkexec; then
    elevate=(pkexec)
elif have sudo; then
    elevate=(sudo)
elif have pkexec; then
    elevate=(pkexec)
else
    tell error "$MSG_NEED_ROOT
  $(shell_command apt-get install "${options[@]}" "$package_file" "${extra_packages[@]}")"
    exit 1
fi

question="$MSG_CONFIRM"
if "$use_dialogs"; then
    question=$(printf '%s\n' "${notes[@]}" "$MSG_CONFIRM")
else
    printf '%s\n' "${notes[@]}"
fi
if ! confirm "$question"; then
    tell info "$MSG_CANCELLED"
    exit 1
fi

# One privileged run: refresh the package lists (an offline machine goes on with the ones it
# has), then install the file; apt fetches the dependencies.
install_command=("${elevate[@]}" env DEBIAN_FRONTEND=noninteractive sh -c \
    'apt-get -o DPkg::Lock::Timeout=600 -qq update; apt-get -o DPkg::Lock::Timeout=600 install -y "$@"' \
    sh "${options[@]}" "$package_file" "${extra_packages[@]}")

if [ "${HALVERN_SETUP_DRY_RUN:-0}" != "0" ]; then
    say "$MSG_DRY_RUN $(shell_command "${install_command[@]}")"
    exit 0
fi
status=0
if "$use_dialogs"; then
    # A dialog cannot point at messages above it: it shows apt's last lines itself.
    log=$(mktemp) || exit 1
    trap 'rm -f "$log"' EXIT
    "${install_command[@]}" 2>&1 | tee "$log"
    status=${PIPESTATUS[0]}
else
    "${install_command[@]}" || status=$?
fi
if [ "$status" -eq 0 ]; then
    tell info "$MSG_DONE"
    exit 0
fi
# pkexec's 126: its password dialog was dismissed.
if [ "${elevate[0]:-}" = pkexec ] && [ "$status" -eq 126 ]; then
    tell info "$MSG_CANCELLED"
elif "$use_dialogs"; then
    tell error "$MSG_FAILED_LOG
$(tail -n 12 "$log")"
else
    tell error "$MSG_FAILED"
fi
exit 1
