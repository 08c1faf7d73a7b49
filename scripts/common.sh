# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by scripts/run and scripts/test: installs what the build needs on Debian 12.
set -euo pipefail

REPO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
JOBS="${JOBS:-$(nproc)}"

REQUIRED_PACKAGES=(
    cmake ninja-build g++ pkg-config
    libgtest-dev libgmock-dev libbenchmark-dev
    nlohmann-json3-dev libpng-dev python3-jsonschema
    qt6-base-dev libgl-dev
    qt6-translations-l10n qt6-wayland
    fonts-ipafont-gothic
    desktop-file-utils appstream man-db bash-completion file xdg-utils librsvg2-bin
)

# A desktop of its own for the tests and screenshots that need a real X server
# (tests/support/xdesktop.sh): the server, a window manager, xprop, the AT-SPI bus, and the
# screen reader Orca, whose speech the accessibility tests read.
DESKTOP_PACKAGES=(
    xvfb xauth openbox x11-utils dbus-daemon at-spi2-core python3-pyatspi orca
)

# The installation medium: scripts/package writes its ISO image, the medium's check
# (tests/data/check-medium.sh) writes and reads one.
MEDIUM_PACKAGES=(xorriso)

# The tests of the tools for many machines: promtool (prometheus) checks the metrics, and the
# example playbook runs with ansible-playbook (ansible-core).
FLEET_PACKAGES=(prometheus ansible-core)

# The fuzz targets (scripts/fuzz, and the short pass of scripts/test) build with clang.
FUZZ_PACKAGES=(clang libclang-rt-14-dev)

# The formatting check of scripts/test and of the pre-commit hook (tools/format): Debian 12's
# clang-format, whose layout other versions do not match.
FORMAT_PACKAGES=(clang-format-14)

# scripts/lint, and the lint of the changed files in scripts/test: Debian 12's clang-tidy, the
# version whose checks .clang-tidy names.
LINT_PACKAGES=(clang-tidy-14)

install_missing_packages() {
    local missing=()
    local package
    for package in "${REQUIRED_PACKAGES[@]}" "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$package")
        fi
    done
    if [ "${#missing[@]}" -eq 0 ]; then
        return
    fi
    echo "Installing: ${missing[*]}"
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null; then
            echo "These packages are missing and installing them needs root; sudo is not" >&2
            echo "installed. Run as root, then run this command again:" >&2
            echo "  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
            exit 1
        fi
        sudo=(sudo)
    fi
    # sudo drops most of the environment: the frontend goes through env so that no debconf
    # question can block. Another apt run holding the lock is waited for.
    local apt=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600)
    "${apt[@]}" update -qq
    "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}"
}

# configure_and_build BUILD_DIR [extra cmake arguments...]
configure_and_build() {
    local build_dir="$1"
    shift
    cmake -S "$REPO_ROOT" -B "$build_dir" -G Ninja "$@" >/dev/null
    cmake --build "$build_dir" --parallel "$JOBS"
}
