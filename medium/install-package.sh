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

# Yes or no: a dialog when there is a desktop and no terminal, else a line of standard input
# (y or Y is Yes; anything else, or the end of input, is No).
confirm() {
    local question="$1" answer
    if ! [ -t 0 ] && gui_allowed; then
        if have zenity; then
            zenity --question --title="$MSG_TITLE" --text="$question" 2>/dev/null
            return
        elif have kdialog; then
            kdialog --title "$MSG_TITLE" --yesno "$question" 2>/dev/null
            return
        fi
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

medium=$(cd "$(dirname "$0")/.." && pwd)
shopt -s nullglob
packages=("$medium"/packages/*.deb)
if [ "${#packages[@]}" -ne 1 ]; then
    say "$MSG_NO_PACKAGE $medium/packages/"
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
    say "$MSG_CANCELLED"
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
    say "$MSG_NEED_ROOT"
    say "  apt-get install $package_file"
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
    say "$MSG_FAILED"
    exit 1
fi
say "$MSG_DONE"
