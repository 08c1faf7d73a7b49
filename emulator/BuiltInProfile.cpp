// SPDX-License-Identifier: GPL-3.0-or-later
// The built-in records: the factory settings block, the default INQUIRY text, ready-made discs
// and defects, the built-in pair of drives and the scripted answers of tests.
#include <algorithm>
#include <utility>

#include "emulator/EmulatorProfile.h"

namespace emu {

// Bytes not assigned below stay zero because block{} clears the whole block first. The current
// reading mode and its fallback start out equal.
SettingsBlock DefaultSettingsBlock(bool realTimeSupported) {
    SettingsBlock block{};
    block[wire::kSettingReadingMode] = wire::kReadingCodeQuiet;
    block[wire::kSettingReadingModeFallback] = wire::kReadingCodeQuiet;
    block[wire::kSettingAmbrisaOn] = 1;
    block[wire::kSettingAmbrisaParameter] = wire::kAmbrisaMasterParameter;
    block[wire::kSettingSmoothTrayLoading] = 1;
    block[wire::kSettingRealTimeSupported] = realTimeSupported ? 1 : 0;
    return block;
}

S_INQUIRY_TEXT DefaultInquiryText(std::string_view family) {
    // The name is cut to 16 characters. "BD-RE  " takes 7 of them, so a family of up to 9 fits
    // whole: "VKD-M07" gives 14. Taking the smaller size matters, because a plain resize to 16
    // would pad a shorter name with NUL characters.
    std::string product = "BD-RE  " + std::string(family);
    product.resize(std::min<std::size_t>(product.size(), 16));
    return {"HALVERN", product, "1.00", "2024/03/11"};
}

// Lays the tracks end to end from LBA 0, all in session 1 with control 0, which BuildDiscLayout
// reads as audio. Lengths of 16875 and 14850 put the second track at 16875 and a third at 31725.
// With an empty list the disc is complete but trackless, and the layout then shows one data track
// instead of audio.
S_EMULATED_DISC MakeAudioCd(const std::vector<std::uint32_t>& trackLengths) {
    S_EMULATED_DISC disc;
    disc.kind = EMediaKind::CdRom;
    disc.status = ERecordingStatus::Complete;
    std::uint32_t start = 0;
    for (std::uint32_t length : trackLengths) {
        disc.tracks.push_back({1, start, length, 0});
        start += length;
    }
    return disc;
}

namespace {

// Counts of a typical defect of each level (1 light, 2 medium, 3 heavy).
void SetLevelCounts(S_MEASUREMENT_DEFECT& defect, int level) {
    // A light defect raises only the primary count; medium and heavy ones raise only the secondary
    // count. Any other level leaves the record unchanged.
    switch (level) {
        case 1:
            defect.primaryCount = 40;
            break;
        case 2:
            defect.secondaryCount = 6;
            break;
        case 3:
            defect.secondaryCount = 24;
            break;
        default:
            break;
    }
}

}  // namespace

S_MEASUREMENT_DEFECT DefectAtRadius(double fromRadius, double toRadius, int level) {
    S_MEASUREMENT_DEFECT defect;
    // Tells CMeasurementMap to read the radii, in mm, and ignore the LBA fields. The addresses
    // they cover therefore depend on the calibration figures of the disc that carries the defect.
    defect.byRadius = true;
    defect.fromRadius = fromRadius;
    defect.toRadius = toRadius;
    SetLevelCounts(defect, level);
    return defect;
}

// Both ends belong to the defect. They are plain LBAs; CMeasurementMap adds the absolute address
// offset, so callers must not add it themselves.
S_MEASUREMENT_DEFECT DefectAtLba(std::uint32_t firstLba, std::uint32_t lastLba, int level) {
    S_MEASUREMENT_DEFECT defect;
    defect.firstLba = firstLba;
    defect.lastLba = lastLba;
    SetLevelCounts(defect, level);
    return defect;
}

// Leaves the track list empty, which BuildDiscLayout fills in by status: one data track over the
// full capacity for a complete disc, an open track for a blank one. The arguments are not checked
// here; CheckDisc does that.
S_EMULATED_DISC MakeDisc(EMediaKind kind, std::uint8_t layers, ERecordingStatus status) {
    S_EMULATED_DISC disc;
    disc.kind = kind;
    disc.layers = layers;
    disc.status = status;
    return disc;
}

S_EMULATOR_PROFILE BuiltInProfile() {
    S_EMULATOR_PROFILE profile;

    S_EMULATED_DRIVE_PROFILE d;
    d.letter = 'D';
    d.family = "VKD-M07";
    d.identity = "KPW 3300HX64";
    d.inquiry = DefaultInquiryText(d.family);
    d.realTimeAmbrisaSupported = true;
    // Must agree with the support flag set just above, since the settings block carries its own
    // copy of it; drive E passes false in both places.
    d.settings = DefaultSettingsBlock(true);
    // Twelve tracks of 2:56 to 5:01 (sectors at 75 a second), 46:29 in all.
    d.disc = MakeAudioCd(
        {16875, 14850, 19050, 14025, 22575, 15900, 18225, 13200, 20100, 15375, 17325, 21675});
    // A few scratches of each level, wide enough for a Quick check to find them too.
    d.disc->measurement.defects = {
        DefectAtRadius(27.6, 27.75, 1), DefectAtRadius(33.2, 33.4, 1),
        DefectAtRadius(41.0, 41.15, 1), DefectAtRadius(30.5, 30.62, 2),
        DefectAtRadius(38.3, 38.45, 2), DefectAtRadius(35.8, 35.9, 3),
    };
    S_MEASUREMENT_DEFECT deep = DefectAtRadius(44.1, 44.2, 3);
    // Clears the 24 that level 3 put in, so this defect shows in the metrics instead of the
    // secondary count. A clean disc reaches at most 509 for metricX and 29 for metricY, so 1320
    // and 58 stand out in ValuesFor.
    deep.secondaryCount = 0;
    deep.metricX = 1320;
    deep.metricY = 58;
    d.disc->measurement.defects.push_back(deep);
    d.savedSettingsFile = std::string(kStateFilePrefix) + "drive-D.json";
    // The profile receives a copy, so anything meant for this drive has to be set on d before this
    // point.
    profile.drives.push_back(d);

    S_EMULATED_DRIVE_PROFILE e;
    e.letter = 'E';
    e.family = "VKD-M09";
    e.identity = "KPW 3101HX15";
    e.inquiry = DefaultInquiryText(e.family);
    e.realTimeAmbrisaSupported = false;
    e.settings = DefaultSettingsBlock(false);
    e.disc = MakeDisc(EMediaKind::BdR, 1, ERecordingStatus::Complete);
    e.disc->mediaId = "HALVRNR01";
    e.savedSettingsFile = std::string(kStateFilePrefix) + "drive-E.json";
    profile.drives.push_back(e);
    return profile;
}

// This and the next three builders each fill the prefix, the repeat count and exactly one kind of
// answer, leaving the other kinds at their defaults. Here it is the sense code.
S_REPLY_OVERRIDE FailWith(std::vector<std::uint8_t> cdbPrefix, S_SENSE_CODE sense, int times) {
    S_REPLY_OVERRIDE override;
    override.cdbPrefix = std::move(cdbPrefix);
    override.sense = sense;
    override.times = times;
    return override;
}

S_REPLY_OVERRIDE RefuseCommand(std::vector<std::uint8_t> cdbPrefix, int times) {
    S_REPLY_OVERRIDE override;
    override.cdbPrefix = std::move(cdbPrefix);
    override.refuse = true;
    override.times = times;
    return override;
}

S_REPLY_OVERRIDE ReplyWith(std::vector<std::uint8_t> cdbPrefix, std::vector<std::uint8_t> data,
                           int times) {
    S_REPLY_OVERRIDE override;
    override.cdbPrefix = std::move(cdbPrefix);
    override.data = std::move(data);
    override.times = times;
    return override;
}

// Fills bytes and leaves data alone, whereas ReplyWith does the reverse.
S_REPLY_OVERRIDE PatchReply(std::vector<std::uint8_t> cdbPrefix, std::vector<S_BYTE_PATCH> bytes,
                            int times) {
    S_REPLY_OVERRIDE override;
    override.cdbPrefix = std::move(cdbPrefix);
    override.bytes = std::move(bytes);
    override.times = times;
    return override;
}

S_EMULATOR_PROFILE InstantBuiltInProfile() {
    S_EMULATOR_PROFILE profile = BuiltInProfile();
    // Iterates by reference so the edits land in the profile itself. Starting from BuiltInProfile
    // keeps both profiles alike except for the state file name and the timing.
    for (S_EMULATED_DRIVE_PROFILE& drive : profile.drives) {
        drive.savedSettingsFile.clear();
        drive.timing.mode = ETimingMode::Instant;
    }
    return profile;
}

}  // namespace emu
