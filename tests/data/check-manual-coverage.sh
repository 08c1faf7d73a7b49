#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# check-manual-coverage.sh SOURCE_DIR HALVERN_DRIVE WINDOW_PROGRAM: every command and option a
# program's --help lists is named in its manual page, and the completion offers halvern-drive's.
set -uo pipefail
source_dir="$1"
cli="$2"
window="$3"
status=0

# The options (--name, and --emulate=replay:) of a usage text.
options_of() {
    grep -oE -- '--[a-z]+(-[a-z]+)*(=replay:)?' | sort -u
}
# The commands of a usage text: the words at the left edge of its "Commands:" block.
commands_of() {
    sed -n '/^Commands:/,/^$/p' | grep -oE '^  [a-z][a-z-]*' | sed 's/^  //'
}

# check_page PAGE WORD...: the page's text names every WORD.
check_page() {
    local page="$1" text word
    shift
    text=$(sed 's/\\-/-/g; s/\\%//g' "$page")
    for word in "$@"; do
        if ! grep -qF -- "$word" <<<"$text"; then
            echo "$(basename "$page"): does not name $word"
            status=1
        fi
    done
}

cli_help=$("$cli" --help)
window_help=$(QT_QPA_PLATFORM=offscreen "$window" --help)
mapfile -t cli_options < <(options_of <<<"$cli_help")
mapfile -t cli_commands < <(commands_of <<<"$cli_help")
mapfile -t window_options < <(options_of <<<"$window_help")
if [ "${#cli_options[@]}" -lt 10 ] || [ "${#cli_commands[@]}" -lt 8 ] ||
    [ "${#window_options[@]}" -lt 5 ]; then
    echo "the usage texts list fewer options or commands than expected:"
    echo "${cli_options[*]} / ${cli_commands[*]} / ${window_options[*]}"
    exit 1
fi
check_page "$source_dir/docs/man/halvern-drive.1" "${cli_options[@]}" "${cli_commands[@]}"
check_page "$source_dir/docs/man/HalvernBDDriveUtility_VKD-M07.1" "${window_options[@]}"

# The completion offers every command and every option of the "Options:" block at the start of
# the line.
# shellcheck source=/dev/null
source "$source_dir/data/completion/halvern-drive"
COMP_WORDS=("$cli" "")
COMP_CWORD=1
COMPREPLY=()
_halvern_drive
offers=" ${COMPREPLY[*]} "
for word in "${cli_commands[@]}" $(sed -n '/^Options:/,/^$/p' <<<"$cli_help" |
    grep -oE '^  --[a-z]+(-[a-z]+)*' | sort -u); do
    if [[ "$offers" != *" $word "* ]]; then
        echo "the completion does not offer $word"
        status=1
    fi
done
exit "$status"
