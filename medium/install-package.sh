# SPDX-License-Identifier: GPL-3.0-or-later
# The installer shared by Jpn/setup.exe and Eng/setup.exe, which set the texts (MSG_*) and
# source this file. It installs the package in packages/ on this medium with apt, which
# resolves its dependencies, after the user's confirmation, and says what it did.
# HALVERN_SETUP_NO_GUI=1 keeps every question on the terminal; HALVERN_SETUP_DRY_RUN=1 shows
# the install command instead of running it.

say() {
    printf '%s\n' "$*"
}

have() {
    command -v "$1" >/dev/null 2>&1
}

gui_allowed() {
    [ "${HALVERN_SETUP_NO_GUI:-0}" = "0" ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }
}

# The desktop's dialog program when there is a desktop and no terminal to ask on.
dialog_tool=""
if ! [ -t 0 ] && gui_allowed; then
    if have zenity; then
        dialog_tool=zenity
    elif have kdialog; then
        dialog_tool=kdialog
    fi
fi

# The outcome, on standard output and, without a terminal, in a dialog too.
tell() {
    say "$1"
    case "$dialog_tool" in
        zenity) zenity --info --title="$MSG_TITLE" --text="$1" 2>/dev/null ;;
        kdialog) kdialog --title "$MSG_TITLE" --msgbox "$1" 2>/dev/null ;;
    esac
    return 0
}

# Yes or no: in the desktop's dialog, else a line of standard input (y or Y is Yes; anything
# else, or the end of input, is No).
confirm() {
    local question="$1" answer
    case "$dialog_tool" in
        zenity)
            zenity --question --title="$MSG_TITLE" --text="$question" 2>/dev/null
            return
            ;;
        kdialog)
            kdialog --title "$MSG_TITLE" --yesno "$question" 2>/dev/null
            return
            ;;
    esac
    printf '%s [y/N] ' "$question"
    if ! IFS= read -r answer; then
        echo
        return 1
    fi
    # Input that is no terminal is not echoed: show the answer, so the record reads right.
    [ -t 0 ] || printf '%s\n' "$answer"
    [[ "$answer" == [yY]* ]]
}

medium=$(cd "$(dirname "$0")/.." && pwd)
shopt -s nullglob
packages=("$medium"/packages/*.deb)
if [ "${#packages[@]}" -ne 1 ]; then
    tell "$MSG_NO_PACKAGE $medium/packages/"
    exit 1
fi
package_file="${packages[0]}"
name=$(dpkg-deb -f "$package_file" Package)
version=$(dpkg-deb -f "$package_file" Version)
installed=$(dpkg-query -W -f='${Status} ${Version}' "$name" 2>/dev/null || true)

say "$MSG_TITLE $version"
case "$installed" in
    "install ok installed $version") say "$MSG_ALREADY" ;;
    "install ok installed "*) say "$MSG_UPGRADE ${installed##* }" ;;
esac
if ! confirm "$MSG_CONFIRM"; then
    tell "$MSG_CANCELLED"
    exit 1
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
    tell "$MSG_NEED_ROOT
  apt-get install $package_file"
    exit 1
fi
# One privileged run: refresh the package lists (an offline machine goes on with the ones it
# has), then install the file; apt fetches the dependencies.
install_command=("${elevate[@]}" env DEBIAN_FRONTEND=noninteractive sh -c \
    'apt-get -o DPkg::Lock::Timeout=600 -qq update; apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends "$1"' \
    sh "$package_file")

if [ "${HALVERN_SETUP_DRY_RUN:-0}" != "0" ]; then
    say "$MSG_DRY_RUN ${install_command[*]}"
    exit 0
fi
if ! "${install_command[@]}"; then
    tell "$MSG_FAILED"
    exit 1
fi
tell "$MSG_DONE"
