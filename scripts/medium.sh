# SPDX-License-Identifier: GPL-3.0-or-later
# The installation medium, shared by scripts/package, scripts/install-test and the medium's
# check (tests/data/check-medium.sh): its layout and its ISO 9660 image.

# lay_out_medium FOLDER LAUNCHER_BUILD_DIR DEB SOURCE_DIR: setup at the root with the
# installers Jpn/setup.exe and Eng/setup.exe; packages/ holds the package, the installers'
# shared part, and the launcher's dialog pieces (setup-dialog, and setup-qt.so when the build
# has Qt).
lay_out_medium() {
    local folder="$1" launcher="$2" deb="$3" source="$4"
    mkdir -p "$folder/Jpn" "$folder/Eng" "$folder/packages"
    install -m 755 "$launcher/setup" "$folder/setup"
    install -m 755 "$launcher/packages/setup-dialog" "$folder/packages/setup-dialog"
    if [ -f "$launcher/packages/setup-qt.so" ]; then
        install -m 644 "$launcher/packages/setup-qt.so" "$folder/packages/setup-qt.so"
    fi
    install -m 755 "$source/medium/Jpn/setup.exe" "$folder/Jpn/setup.exe"
    install -m 755 "$source/medium/Eng/setup.exe" "$folder/Eng/setup.exe"
    install -m 644 "$source/medium/install-package.sh" "$folder/packages/install-package.sh"
    install -m 644 "$deb" "$folder/packages/"
    install -m 644 "$source/medium/README.txt" "$source/LICENSE" "$folder/"
}

# write_medium_iso FOLDER ISO VOLUME_ID: an ISO 9660 image with Rock Ridge (the files' modes,
# so setup and the installers stay executable) and Joliet names for other systems. Every time
# in it is SOURCE_DATE_EPOCH (the caller sets it): the same medium gives the same image.
write_medium_iso() {
    local folder="$1" iso="$2" volume="$3"
    if ! [[ "${SOURCE_DATE_EPOCH:-}" =~ ^[0-9]+$ ]]; then
        echo "write_medium_iso: SOURCE_DATE_EPOCH is not a number of seconds" >&2
        return 1
    fi
    # xorriso takes the volume's times from SOURCE_DATE_EPOCH, the files' from their mtimes.
    find "$folder" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
    SOURCE_DATE_EPOCH="$SOURCE_DATE_EPOCH" xorriso -as mkisofs -quiet -R -J -V "$volume" \
        -o "$iso" "$folder"
}
