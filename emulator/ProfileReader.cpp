// SPDX-License-Identifier: GPL-3.0-or-later
// Reads profile files: the drive, disc, timing, settings, measurement and override records.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <utility>

#include "emulator/EmulatedDrive.h"
#include "emulator/EmulatorProfile.h"
#include "emulator/JsonFieldReader.h"
#include "emulator/MediaTraits.h"
#include "emulator/SavedSettingsFile.h"
#include "platform/files/Files.h"
#include "platform/locale/PrintableText.h"

namespace emu {

namespace {

// Far above any real profile; keeps a huge file from being read whole.
constexpr std::size_t kMaxProfileSize = std::size_t{4} * 1024 * 1024;

// "offset": value pairs.
bool ReadBytePatches(CJsonFieldReader& reader, const Json& value, const std::string& path,
                     std::size_t maxOffset, std::vector<S_BYTE_PATCH>& out) {
    // An empty object is refused as well, so "bytes" in an override cannot count as an action
    // while it changes nothing.
    if (!value.is_object() || value.empty()) {
        // Fail keeps the message in the reader and returns false. Each caller passes that false up
        // at once, and ParseProfileText fetches the message at the end.
        return reader.Fail(path, "must be an object of \"offset\": value pairs");
    }
    for (const auto& [key, item] : value.items()) {
        std::uint64_t offset = 0;
        const std::string itemPath = Join(path, key);
        // JSON keys are text, so the offset is parsed from the key. Callers pass the last valid
        // index as maxOffset; ReadSettings relies on this when it writes to its block without
        // another check.
        if (!ParseUnsignedText(key, offset) || offset > maxOffset) {
            return reader.Fail(itemPath, "the offset must be a number from 0 to " + Str(maxOffset));
        }
        std::uint64_t byte = 0;
        if (!ReadNumber(reader, item, itemPath, 0, 255, byte)) {
            return false;
        }
        // Patches are appended, and those read before a later failure stay in the list. ReadNumber
        // has already limited the value to 255, so the cast to a byte loses nothing.
        out.push_back({static_cast<std::uint16_t>(offset), static_cast<std::uint8_t>(byte)});
    }
    return true;
}

// Checks the form first, then the digits, then the ranges, and writes the result only after the
// last check, so a refused text leaves the old time in place.
bool ReadMsf(CJsonFieldReader& reader, const Json& value, const std::string& path, S_MSF& out) {
    const std::string how = "must be a time \"MM:SS:FF\" (seconds below 60, frames below 75)";
    if (!value.is_string()) {
        return reader.Fail(path, how);
    }
    const std::string& text = value.get_ref<const std::string&>();
    // Exactly two digits per field: no signs, blanks or other forms that a scanf would take.
    const auto isDigit = [&](std::size_t i) { return text[i] >= '0' && text[i] <= '9'; };
    // The length comes first because the fixed positions below are read without further bounds
    // checks.
    if (text.size() != 8 || text[2] != ':' || text[5] != ':') {
        return reader.Fail(path, how);
    }
    for (const std::size_t i : {0, 1, 3, 4, 6, 7}) {
        if (!isDigit(i)) {
            return reader.Fail(path, how);
        }
    }
    // Reads the tens digit at i and the units at i + 1. The fields start at 0, 3 and 6, so
    // "97:10:05" gives 97, 10 and 5.
    const auto field = [&](std::size_t i) {
        return static_cast<unsigned>((text[i] - '0') * 10 + (text[i + 1] - '0'));
    };
    const unsigned minutes = field(0);
    const unsigned seconds = field(3);
    const unsigned frames = field(6);
    // Minutes have no limit beyond their two digits: lead-in times lie at 90 minutes and above and
    // must pass.
    if (seconds >= 60 || frames >= 75) {
        return reader.Fail(path, how);
    }
    out = {static_cast<std::uint8_t>(minutes), static_cast<std::uint8_t>(seconds),
           static_cast<std::uint8_t>(frames)};
    return true;
}

bool ReadSense(CJsonFieldReader& reader, const Json& value, const std::string& path,
               S_SENSE_CODE& out) {
    // KEY is the whole sense byte 2: 0x26 is UNIT ATTENTION with the ILI bit.
    const std::string how = "must be sense \"KEY/ASC/ASCQ\" in hex, such as \"02/04/01\"";
    if (!value.is_string()) {
        return reader.Fail(path, how);
    }
    const std::string& text = value.get_ref<const std::string&>();
    std::uint64_t parts[3] = {};
    // The length test runs first, as substr throws when it starts past the end of the text. The
    // added "0x" makes the parser read hex, so "3A" becomes 58. Two hex digits are at most 255,
    // which fits the byte casts below.
    if (text.size() != 8 || text[2] != '/' || text[5] != '/' ||
        !ParseUnsignedText("0x" + text.substr(0, 2), parts[0]) ||
        !ParseUnsignedText("0x" + text.substr(3, 2), parts[1]) ||
        !ParseUnsignedText("0x" + text.substr(6, 2), parts[2])) {
        return reader.Fail(path, how);
    }
    out = {static_cast<std::uint8_t>(parts[0]), static_cast<std::uint8_t>(parts[1]),
           static_cast<std::uint8_t>(parts[2])};
    return true;
}

// Serves both the timing of the whole profile and that of a single drive. The short form is a mode
// name alone; the object form can also set the details of its mode.
bool ReadTiming(CJsonFieldReader& reader, const Json& value, const std::string& path,
                S_EMULATOR_TIMING& timing) {
    if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        if (text == "realistic" || text == "instant") {
            // The reset drops what the caller passed in, so a drive that says just "realistic"
            // gets the standard delays and not those of the profile.
            timing = {};
            timing.mode = text == "instant" ? ETimingMode::Instant : ETimingMode::Realistic;
            return true;
        }
        return reader.Fail(path, "must be \"realistic\", \"instant\" or an object");
    }
    CObjectReader object(
        reader, value, path,
        {"mode", "spinUpMs", "trayCloseMs", "playback", "measureReplyMs", "trayReturns"});
    if (!object.Ok()) {
        return false;
    }
    // Here too the record starts afresh. A drive's timing object replaces the profile's timing as
    // a whole: with spinUpMs in the profile and only trayCloseMs in the drive, the profile's
    // spinUpMs is not inherited.
    timing = {};
    std::size_t mode = 0;
    // mode is the index in this list and starts at 0, so an object without "mode" is realistic.
    if (!ReadChoice(object, "mode", {"realistic", "instant"}, mode) ||
        !ReadKey(object, "spinUpMs", 0, 600000, timing.spinUpMs) ||
        !ReadKey(object, "trayCloseMs", 0, 3600000, timing.trayCloseMs) ||
        !ReadKey(object, "playback", timing.playback) ||
        !ReadKey(object, "measureReplyMs", 0, 60000, timing.measureReplyMs) ||
        !ReadKey(object, "trayReturns", timing.trayReturns)) {
        return false;
    }
    // Presence is tested and not the value, so even "trayReturns": false is refused in realistic
    // mode. A key that would do nothing is reported instead of being ignored.
    if (mode != 1 && object.Get("trayReturns") != nullptr) {
        return reader.Fail(object.PathOf("trayReturns"),
                           "only instant timing has this setting (realistic timing: trayCloseMs)");
    }
    timing.mode = mode == 1 ? ETimingMode::Instant : ETimingMode::Realistic;
    if (timing.mode == ETimingMode::Instant) {
        // The mirror of the check above: the delays and playback belong to realistic timing, and
        // giving one with any value is an error in instant mode.
        for (std::string_view key : {"spinUpMs", "trayCloseMs", "playback", "measureReplyMs"}) {
            if (object.Get(key) != nullptr) {
                return reader.Fail(object.PathOf(key), "only realistic timing has this setting");
            }
        }
    }
    return true;
}

// The block arrives filled with the drive's defaults. Named settings are written over it first and
// raw "bytes" last. A failure can leave the block partly changed; ReadDrive then gives up the
// whole drive.
bool ReadSettings(CJsonFieldReader& reader, const Json& value, const std::string& path,
                  bool realTimeSupported, SettingsBlock& block) {
    CObjectReader object(reader, value, path,
                         {"readingMode", "ambrisa", "realTimeAmbrisa", "highSpeedDataRead",
                          "bdWriteMode", "dvdWriteMode", "peakPowerReducer", "smoothTrayLoading",
                          "ledOff", "bdrHighSpeedRecording", "speedLimit", "bytes"});
    if (!object.Ok()) {
        return false;
    }
    // These are the values for settings left out, here 2 for "quiet" and 1 for "master" below.
    // They are written to the block even when their keys are missing, unlike the write modes and
    // the speed limit, which then keep what the block already holds.
    std::size_t readingMode = 2;
    std::size_t ambrisa = 1;
    bool realTime = false;
    bool highSpeed = false;
    bool peakPower = false;
    bool smoothTray = true;
    bool ledOff = false;
    bool bdrHighSpeed = false;
    // The position of a word in its list is the number used later: "persistent-quiet" is stored as
    // 3. Reordering the words would change the stored byte.
    if (!ReadChoice(object, "readingMode", {"off", "performance", "quiet", "persistent-quiet"},
                    readingMode) ||
        !ReadChoice(object, "ambrisa", {"off", "master", "perfect"}, ambrisa) ||
        !ReadKey(object, "realTimeAmbrisa", realTime) ||
        !ReadKey(object, "highSpeedDataRead", highSpeed) ||
        !ReadKey(object, "peakPowerReducer", peakPower) ||
        !ReadKey(object, "smoothTrayLoading", smoothTray) || !ReadKey(object, "ledOff", ledOff) ||
        !ReadKey(object, "bdrHighSpeedRecording", bdrHighSpeed) ||
        !ReadKey(object, "bdWriteMode", 0, 4, block[wire::kSettingBdWriteMode]) ||
        !ReadKey(object, "dvdWriteMode", 0, 4, block[wire::kSettingDvdWriteMode]) ||
        !ReadKey(object, "speedLimit", 0, 255, block[wire::kSettingSpeedLimit])) {
        return false;
    }
    // Only switching it on needs the drive's support; an explicit false passes on every drive.
    if (realTime && !realTimeSupported) {
        return reader.Fail(object.PathOf("realTimeAmbrisa"),
                           "the drive does not support Real Time Ambrisa "
                           "(realTimeAmbrisaSupported is false)");
    }
    block[wire::kSettingReadingMode] = static_cast<std::uint8_t>(readingMode);
    // The fallback byte gets the same mode, so the two start out in agreement.
    block[wire::kSettingReadingModeFallback] = static_cast<std::uint8_t>(readingMode);
    // One word in the profile sets two bytes, a switch and a parameter. "off" clears both, while
    // "master" and "perfect" share the switch value 1 and differ in the parameter.
    block[wire::kSettingAmbrisaOn] = ambrisa != 0 ? 1 : 0;
    block[wire::kSettingAmbrisaParameter] =
        ambrisa == 0
            ? 0
            : (ambrisa == 2 ? wire::kAmbrisaPerfectParameter : wire::kAmbrisaMasterParameter);
    block[wire::kSettingRealTimeAmbrisa] = realTime ? 1 : 0;
    block[wire::kSettingHighSpeedDataRead] = highSpeed ? 1 : 0;
    block[wire::kSettingPeakPowerReducer] = peakPower ? 1 : 0;
    block[wire::kSettingSmoothTrayLoading] = smoothTray ? 1 : 0;
    block[wire::kSettingLedOff] = ledOff ? 1 : 0;
    block[wire::kSettingBdrHighSpeed] = bdrHighSpeed ? 1 : 0;
    // Raw bytes go in after the named settings and win over them. With "ledOff": false and a patch
    // at the offset of that setting, the patched value stays.
    if (const Json* bytes = object.Get("bytes")) {
        std::vector<S_BYTE_PATCH> patches;
        // The last index of the block is the limit, which keeps the write in the loop below within
        // bounds.
        if (!ReadBytePatches(reader, *bytes, object.PathOf("bytes"), wire::kSettingsBlockSize - 1,
                             patches)) {
            return false;
        }
        for (const S_BYTE_PATCH& patch : patches) {
            block[patch.offset] = patch.value;
        }
    }
    return true;
}

// Where a defect lies: "radius" or "lba", a range of two.
bool ReadDefectPlace(CJsonFieldReader& reader, const CObjectReader& object, const std::string& path,
                     S_MEASUREMENT_DEFECT& defect) {
    const Json* radius = object.Get("radius");
    const Json* lba = object.Get("lba");
    // The two tests are equal when both keys are missing and when both are given, so one
    // comparison refuses both cases.
    if ((radius == nullptr) == (lba == nullptr)) {
        return reader.Fail(path, "give exactly one of \"radius\" or \"lba\"");
    }
    if (radius != nullptr) {
        // Tells which pair of bounds counts. In the other branch it keeps the value from the reset
        // in ReadDefect.
        defect.byRadius = true;
        double bounds[2] = {};
        // ReadRange hands over each item with its index, which picks the slot in bounds. The
        // limits of 0 to 60 hold for each end by itself; their order is checked afterwards.
        if (!ReadRange(reader, *radius, object.PathOf("radius"),
                       [&](const Json& item, const std::string& itemPath, int index) {
                           return ReadDecimal(reader, item, itemPath, 0.0, 60.0, bounds[index]);
                       })) {
            return false;
        }
        // Equal ends are allowed and give a defect at a single radius.
        if (bounds[0] > bounds[1]) {
            return reader.Fail(object.PathOf("radius"), "the first radius is above the second");
        }
        defect.fromRadius = bounds[0];
        defect.toRadius = bounds[1];
    } else {
        // ReadNumber fills 64-bit values. The upper limit 0xFFFFFF00 fits 32 bits, so the casts
        // below keep the full number.
        std::uint64_t bounds[2] = {};
        if (!ReadRange(reader, *lba, object.PathOf("lba"),
                       [&](const Json& item, const std::string& itemPath, int index) {
                           return ReadNumber(reader, item, itemPath, 0, 0xFFFFFF00u, bounds[index]);
                       })) {
            return false;
        }
        if (bounds[0] > bounds[1]) {
            return reader.Fail(object.PathOf("lba"), "the first LBA is above the second");
        }
        defect.firstLba = static_cast<std::uint32_t>(bounds[0]);
        defect.lastLba = static_cast<std::uint32_t>(bounds[1]);
    }
    return true;
}

// A defect's metricX and metricY, or none at all with "metrics": false.
bool ReadDefectMetrics(CJsonFieldReader& reader, const CObjectReader& object, bool metrics,
                       S_MEASUREMENT_DEFECT& defect) {
    // Pairs each key with a pointer to its field, so one loop body reads both. A missing key
    // leaves the field as it was.
    for (auto [key, field] :
         {std::pair{"metricX", &defect.metricX}, std::pair{"metricY", &defect.metricY}}) {
        if (const Json* metric = object.Get(key)) {
            std::uint64_t number = 0;
            if (!ReadNumber(reader, *metric, object.PathOf(key), 0, 0xFFFF, number)) {
                return false;
            }
            *field = static_cast<std::uint16_t>(number);
        }
    }
    // Checked after the loop, so a malformed metricX is reported as such before its clash with
    // "metrics": false.
    if (!metrics) {
        if (object.Get("metricX") != nullptr || object.Get("metricY") != nullptr) {
            return reader.Fail(object.PathOf("metrics"),
                               "false takes the metrics away: give no metricX or metricY");
        }
        // 0xFFFF is the mark for no metric. The loop above accepts 65535 as well, so giving that
        // number for both keys has the same effect as "metrics": false.
        defect.metricX = 0xFFFF;
        defect.metricY = 0xFFFF;
    }
    return true;
}

// The steps run from general to specific: where the defect lies, then typical counts for its
// level, then counts given by hand, and last the metrics. Later steps overwrite earlier ones, so
// their order matters.
bool ReadDefect(CJsonFieldReader& reader, const Json& value, const std::string& path,
                S_MEASUREMENT_DEFECT& defect) {
    CObjectReader object(reader, value, path,
                         {"radius", "lba", "level", "primaryCount", "secondaryCount", "metricX",
                          "metricY", "metrics", "position"});
    if (!object.Ok()) {
        return false;
    }
    defect = {};
    if (!ReadDefectPlace(reader, object, path, defect)) {
        return false;
    }
    // 0 is "A" and also stands for a missing level; in both cases the counts keep their reset
    // values.
    std::size_t level = 0;
    if (!ReadChoice(object, "level", {"A", "B", "C", "D"}, level)) {
        return false;
    }
    if (level != 0) {
        // A throwaway defect at LBA 0 supplies the typical counts. Only the two counts are taken
        // from it, so the place read above is kept.
        S_MEASUREMENT_DEFECT typical = DefectAtLba(0, 0, static_cast<int>(level));
        defect.primaryCount = typical.primaryCount;
        defect.secondaryCount = typical.secondaryCount;
    }
    bool metrics = true;
    // Read after the level so that explicit counts win: "level": "C" with "primaryCount": 5 keeps
    // the typical secondaryCount of level 2 and has 5 as its primary count.
    if (!ReadKey(object, "primaryCount", 0, 0xFFFF, defect.primaryCount) ||
        !ReadKey(object, "secondaryCount", 0, 0xFFFF, defect.secondaryCount) ||
        !ReadKey(object, "metrics", metrics) || !ReadKey(object, "position", defect.position)) {
        return false;
    }
    return ReadDefectMetrics(reader, object, metrics, defect);
}

// Stops at the first bad entry. Item adds the index to the path, so the message points at the
// entry that failed.
bool ReadDefects(CJsonFieldReader& reader, const Json& value, const std::string& path,
                 std::vector<S_MEASUREMENT_DEFECT>& defects) {
    if (!value.is_array()) {
        return reader.Fail(path, "must be a list of defects");
    }
    for (std::size_t i = 0; i < value.size(); ++i) {
        S_MEASUREMENT_DEFECT defect;
        if (!ReadDefect(reader, value[i], Item(path, i), defect)) {
            return false;
        }
        defects.push_back(defect);
    }
    return true;
}

// A run of replies that fail at one LBA: "lba", "times" and the "sense" they fail with.
bool ReadFailure(CJsonFieldReader& reader, const Json& value, const std::string& path,
                 S_MEASUREMENT_FAILURE& failure) {
    CObjectReader item(reader, value, path, {"lba", "times", "sense"});
    if (!item.Ok()) {
        return false;
    }
    // ReadKey accepts a missing key and keeps the old value, so a required key needs its own test.
    if (item.Get("lba") == nullptr) {
        return reader.Fail(item.PathOf("lba"), "missing (the LBA where replies fail)");
    }
    if (!ReadKey(item, "lba", 0, 0xFFFFFF00u, failure.lba) ||
        !ReadKey(item, "times", 1, 1000000000, failure.times)) {
        return false;
    }
    // Without "sense" the failure keeps the sense code that S_MEASUREMENT_FAILURE starts with.
    const Json* sense = item.Get("sense");
    return sense == nullptr || ReadSense(reader, *sense, item.PathOf("sense"), failure.sense);
}

bool ReadFailures(CJsonFieldReader& reader, const Json& value, const std::string& path,
                  std::vector<S_MEASUREMENT_FAILURE>& failures) {
    if (!value.is_array()) {
        return reader.Fail(path, "must be a list of failures");
    }
    for (std::size_t i = 0; i < value.size(); ++i) {
        S_MEASUREMENT_FAILURE failure;
        if (!ReadFailure(reader, value[i], Item(path, i), failure)) {
            return false;
        }
        failures.push_back(failure);
    }
    return true;
}

// Replaces the whole measurement. Keys that are left out keep the defaults of S_DISC_MEASUREMENT,
// and missing lists stay empty after the reset.
bool ReadMeasurement(CJsonFieldReader& reader, const Json& value, const std::string& path,
                     S_DISC_MEASUREMENT& measurement) {
    CObjectReader object(
        reader, value, path,
        {"f1", "f2", "sectorsPerReply", "calibrationFails", "defects", "failures"});
    if (!object.Ok()) {
        return false;
    }
    measurement = {};
    for (auto [key, field] : {std::pair{"f1", &measurement.f1}, std::pair{"f2", &measurement.f2}}) {
        if (const Json* figure = object.Get(key)) {
            // The lower bound of 0.01 refuses 0 and negative figures.
            if (!ReadDecimal(reader, *figure, object.PathOf(key), 0.01, 100.0, *field)) {
                return false;
            }
        }
    }
    // A reply covers at least one sector, so 0 is refused here.
    if (!ReadKey(object, "sectorsPerReply", 1, 100000, measurement.sectorsPerReply) ||
        !ReadKey(object, "calibrationFails", measurement.calibrationFails)) {
        return false;
    }
    const Json* defects = object.Get("defects");
    if (defects != nullptr &&
        !ReadDefects(reader, *defects, object.PathOf("defects"), measurement.defects)) {
        return false;
    }
    const Json* failures = object.Get("failures");
    return failures == nullptr ||
           ReadFailures(reader, *failures, object.PathOf("failures"), measurement.failures);
}

// The track after those read so far: by default in their session, starting where the last one
// ends, an audio track on a CD and a data track on any other disc.
bool ReadTrack(CJsonFieldReader& reader, const Json& value, const std::string& path, bool cd,
               const std::vector<S_EMULATED_TRACK>& before, S_EMULATED_TRACK& track) {
    CObjectReader object(reader, value, path, {"start", "length", "session", "type", "control"});
    if (!object.Ok()) {
        return false;
    }
    // The first track belongs to session 1; a later one continues the session of the track before
    // it unless it names its own.
    track.session = before.empty() ? 1 : before.back().session;
    // The index in the list read below, 0 for audio and 1 for data, starts at the default for the
    // medium.
    std::size_t type = cd ? 0 : 1;
    if (!ReadKey(object, "length", 1, 0xFFFFFFFFu, track.length) ||
        !ReadKey(object, "session", 1, 99, track.session) ||
        !ReadChoice(object, "type", {"audio", "data"}, type)) {
        return false;
    }
    // A track has no sensible default size, and the start of the next track is worked out from
    // this length.
    if (object.Get("length") == nullptr) {
        return reader.Fail(object.PathOf("length"), "missing (the track's size in sectors)");
    }
    // A later session starts after the lead-out and lead-in between the sessions.
    track.start =
        before.empty()
            ? 0
            : static_cast<std::uint32_t>(std::min<std::uint64_t>(
                  std::uint64_t{before.back().start} + before.back().length, 0xFFFFFFFFu));
    // After a track at 0 with 10000 sectors, a CD track in the same session starts at 10000 and
    // one in a new session at 21400. Other media get no such gap.
    if (!before.empty() && track.session != before.back().session && cd) {
        track.start += 11400;
    }
    // start and control now hold their defaults. The reads below replace them only when the keys
    // are given, so this order must stay.
    track.control = type == 1 ? kControlDataTrack : 0;
    if (!ReadKey(object, "start", 0, 0xFFFFFFFFu, track.start) ||
        !ReadKey(object, "control", 0, 15, track.control)) {
        return false;
    }
    // A clash needs both keys. With "control" alone its data bit decides what the track is; with
    // "type" alone the control value was derived from it. Control 0 with type "data" is refused.
    if (object.Get("type") != nullptr && object.Get("control") != nullptr &&
        ((track.control & kControlDataTrack) != 0) != (type == 1)) {
        return reader.Fail(object.PathOf("control"), "control " + Str(track.control) +
                                                         " does not match type \"" +
                                                         (type == 1 ? "data" : "audio") + "\"");
    }
    return true;
}

bool ReadTracks(CJsonFieldReader& reader, const Json& value, const std::string& path,
                EMediaKind kind, std::vector<S_EMULATED_TRACK>& tracks) {
    if (!value.is_array()) {
        return reader.Fail(path, "must be a list of tracks");
    }
    const bool cd = MediumTraits(kind).family == EMediaFamily::Cd;
    // ReadTrack gets the tracks read so far, which makes the list order matter: each default start
    // and session comes from the entry just before.
    for (std::size_t i = 0; i < value.size(); ++i) {
        S_EMULATED_TRACK track;
        if (!ReadTrack(reader, value[i], Item(path, i), cd, tracks, track)) {
            return false;
        }
        tracks.push_back(track);
    }
    return true;
}

// The lead-in and lead-out times of a recordable CD's ATIP.
bool ReadAtip(CJsonFieldReader& reader, const Json& value, const std::string& path,
              S_EMULATED_DISC& disc) {
    // ReadDisc has set the kind before it calls this, which is why the "atip" key can be judged
    // here wherever it stands in the file.
    if (disc.kind != EMediaKind::CdR && disc.kind != EMediaKind::CdRw) {
        return reader.Fail(path, "only CD-R and CD-RW discs have an ATIP");
    }
    CObjectReader times(reader, value, path, {"leadIn", "leadOut"});
    if (!times.Ok()) {
        return false;
    }
    // Each time is optional by itself, and a missing one keeps the default of the disc record. The
    // lead-out also matters to DiscCapacity, which takes the size of a recordable CD from it.
    if (const Json* leadIn = times.Get("leadIn");
        leadIn != nullptr && !ReadMsf(reader, *leadIn, times.PathOf("leadIn"), disc.atipLeadIn)) {
        return false;
    }
    const Json* leadOut = times.Get("leadOut");
    return leadOut == nullptr ||
           ReadMsf(reader, *leadOut, times.PathOf("leadOut"), disc.atipLeadOut);
}

// Finds the kind first, since the default status, the ATIP, the track defaults and the measurement
// all depend on it. Then come the plain keys and the nested records, and CheckDisc judges the
// finished disc last.
bool ReadDisc(CJsonFieldReader& reader, const Json& value, const std::string& path,
              S_EMULATED_DISC& disc) {
    CObjectReader object(
        reader, value, path,
        {"type", "layers", "status", "writeProtected", "restrictedOverwrite", "mediaId", "atip",
         "firstTrack", "tracks", "typeCode", "capacity", "measurement"});
    if (!object.Ok()) {
        return false;
    }
    const Json* type = object.Get("type");
    if (type == nullptr) {
        return reader.Fail(object.PathOf("type"), "missing (the kind of disc, such as \"BD-R\")");
    }
    // A type that is not text becomes nullopt like an unknown name, so both get the message with
    // the list of names.
    const std::optional<EMediaKind> kind =
        type->is_string() ? MediaKindFromName(type->get_ref<const std::string&>()) : std::nullopt;
    if (!kind) {
        return reader.Fail(object.PathOf("type"),
                           "must be one of \"CD-ROM\", \"CD-R\", \"CD-RW\", \"DVD-ROM\", "
                           "\"DVD-R\", \"DVD-RW\", \"DVD+R\", \"DVD+RW\", \"DVD-RAM\", "
                           "\"BD-ROM\", \"BD-R\", \"BD-RE\"");
    }
    // The reset comes before the kind is stored, because it would wipe it otherwise.
    disc = {};
    disc.kind = *kind;
    // A DVD-RAM counts as "other" unless the profile says so differently; the remaining kinds
    // start as complete.
    disc.status =
        *kind == EMediaKind::DvdRam ? ERecordingStatus::Other : ERecordingStatus::Complete;
    // The status passes through an index and is cast back below, so the words in the list must
    // stand in the order of ERecordingStatus.
    std::size_t status = static_cast<std::size_t>(disc.status);
    // The limit of 4 layers is the same for every kind, while LayerIndex later clamps the count to
    // the medium. Capacity starts at 1 because DiscCapacity takes 0 as not given.
    if (!ReadKey(object, "layers", 1, 4, disc.layers) ||
        !ReadChoice(object, "status", {"blank", "incomplete", "complete", "other"}, status) ||
        !ReadKey(object, "writeProtected", disc.writeProtected) ||
        !ReadKey(object, "restrictedOverwrite", disc.restrictedOverwrite) ||
        !ReadTextKey(object, "mediaId", 32, disc.mediaId) ||
        !ReadKey(object, "firstTrack", 1, 99, disc.firstTrack) ||
        !ReadKey(object, "capacity", 1, 0xFFFFFFFFu, disc.capacity)) {
        return false;
    }
    disc.status = static_cast<ERecordingStatus>(status);
    // The field is an optional that stays empty without the key. Then DiscTypeCode picks the code
    // from the table; an explicit 0 is kept as a real code.
    if (const Json* code = object.Get("typeCode")) {
        std::uint64_t number = 0;
        if (!ReadNumber(reader, *code, object.PathOf("typeCode"), 0, 0xFFFF, number)) {
            return false;
        }
        disc.typeCode = static_cast<std::uint16_t>(number);
    }
    if (const Json* atip = object.Get("atip");
        atip != nullptr && !ReadAtip(reader, *atip, object.PathOf("atip"), disc)) {
        return false;
    }
    if (const Json* tracks = object.Get("tracks")) {
        if (!ReadTracks(reader, *tracks, object.PathOf("tracks"), disc.kind, disc.tracks)) {
            return false;
        }
    }
    if (const Json* measurement = object.Get("measurement")) {
        // The family is checked before the content, so a measurement on a DVD or BD is refused
        // even when it is well formed.
        if (MediumTraits(disc.kind).family != EMediaFamily::Cd) {
            return reader.Fail(object.PathOf("measurement"), "only CDs are measured");
        }
        if (!ReadMeasurement(reader, *measurement, object.PathOf("measurement"),
                             disc.measurement)) {
            return false;
        }
    }
    // Rules that span several keys can only be checked once the whole disc has been read.
    const std::string problem = CheckDisc(disc);
    if (!problem.empty()) {
        // CheckDisc answers with "key: text". The key is joined to the disc's path and the text
        // becomes the message: "layers: too many" would be reported for the disc's "layers" as
        // "too many".
        const std::size_t colon = problem.find(": ");
        return reader.Fail(Join(path, problem.substr(0, colon)), problem.substr(colon + 2));
    }
    return true;
}

// An override has a part that selects commands (match, skip and times) and exactly one action.
// Actions are counted while they are read and the count is judged at the end.
bool ReadOverride(CJsonFieldReader& reader, const Json& value, const std::string& path,
                  S_REPLY_OVERRIDE& override) {
    CObjectReader object(reader, value, path,
                         {"match", "sense", "refuse", "data", "bytes", "times", "skip"});
    if (!object.Ok()) {
        return false;
    }
    const Json* match = object.Get("match");
    if (match == nullptr) {
        return reader.Fail(object.PathOf("match"), "missing (the leading CDB bytes to match)");
    }
    // At least one byte is required, as an empty prefix would fit every command.
    if (!ReadHexBytes(reader, *match, object.PathOf("match"), 1, platform::kCdbLength,
                      override.cdbPrefix) ||
        !ReadKey(object, "refuse", override.refuse) ||
        !ReadKey(object, "times", 1, 1000000000, override.times) ||
        !ReadKey(object, "skip", 0, 1000000000, override.skip)) {
        return false;
    }
    // "refuse": false counts as no action, so it may stand beside another one. The other three
    // count as soon as their key is present.
    int actions = override.refuse ? 1 : 0;
    if (const Json* sense = object.Get("sense")) {
        S_SENSE_CODE code;
        if (!ReadSense(reader, *sense, object.PathOf("sense"), code)) {
            return false;
        }
        // Stored only after it was read in full, so the optional is filled only with a complete
        // code.
        override.sense = code;
        ++actions;
    }
    if (const Json* data = object.Get("data")) {
        std::vector<std::uint8_t> bytes;
        // No bytes at all is allowed: the optional then holds an empty reply, which differs from
        // having no "data" action.
        if (!ReadHexBytes(reader, *data, object.PathOf("data"), 0, kMaxReplyLength, bytes)) {
            return false;
        }
        override.data = std::move(bytes);
        ++actions;
    }
    if (const Json* bytes = object.Get("bytes")) {
        // The limit is the last index of the longest reply. An override does not know here how
        // long the real reply will be.
        if (!ReadBytePatches(reader, *bytes, object.PathOf("bytes"), kMaxReplyLength - 1,
                             override.bytes)) {
            return false;
        }
        ++actions;
    }
    // Catches no action as well as two or more. "sense" together with "data" gives 2 and is
    // refused.
    if (actions != 1) {
        return reader.Fail(path,
                           "give exactly one of \"sense\", \"refuse\", \"data\" or \"bytes\"");
    }
    return true;
}

// Accepts null or an empty text for no file, "state:" with a plain name, or a path. In the last
// two cases the file is examined now, so a problem shows when the profile is loaded and not at the
// first save.
bool ReadSavedSettingsFile(CJsonFieldReader& reader, const Json& value, const std::string& path,
                           const std::filesystem::path& baseFolder, std::string& out) {
    if (value.is_null()) {
        out.clear();
        return true;
    }
    std::string text;
    if (!ReadText(reader, value, path, 4096, text)) {
        return false;
    }
    if (text.starts_with(kStateFilePrefix)) {
        const std::string name = text.substr(kStateFilePrefix.size());
        // A slash or a dot name could lead out of the folder that the name is resolved in, so only
        // a single path component is accepted.
        if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
            return reader.Fail(path, "\"state:\" must be followed by a plain file name");
        }
        // The text keeps its "state:" form in the profile; the resolved path serves only the check
        // and its message.
        out = text;
        const std::string resolved = ResolveSavedSettingsPath(out);
        // An empty answer means that no problem was found.
        if (const std::string problem = SavedSettingsFileProblem(resolved); !problem.empty()) {
            return reader.Fail(path, resolved + ": " + problem);
        }
        return true;
    }
    if (text.empty()) {
        out.clear();
        return true;
    }
    std::filesystem::path file(text);
    // A path that ends in a slash has an empty file name. This runs before the path is joined and
    // normalized, while a trailing "." or ".." can still be seen.
    if (file.filename().empty() || file.filename() == "." || file.filename() == "..") {
        return reader.Fail(path, "must name a file, not a folder");
    }
    // A relative path counts from the folder of the profile and not from where the program was
    // started, so profile and settings can be moved together.
    if (file.is_relative()) {
        file = baseFolder / file;
    }
    // Folds "." and ".." by text alone, without looking at the disk: "a/../s.bin" under "/p"
    // becomes "/p/s.bin".
    out = file.lexically_normal().string();
    if (const std::string problem = SavedSettingsFileProblem(out); !problem.empty()) {
        return reader.Fail(path, out + ": " + problem);
    }
    return true;
}

// When the drive is unplugged and plugged back, in ms after the program starts (a day at most).
bool ReadPlugTimes(const CObjectReader& object, S_EMULATED_DRIVE_PROFILE& drive) {
    constexpr std::uint32_t kMaxPlugTimeMs = 24U * 3600U * 1000U;
    for (auto [key, out] : {std::pair{"unplugAfterMs", &drive.unplugAfterMs},
                            std::pair{"replugAfterMs", &drive.replugAfterMs}}) {
        std::uint32_t ms = 0;
        // ReadKey accepts a missing key, and storing its 0 would then unplug the drive at the
        // start. The test keeps the optional empty, while an explicit 0 remains a valid time.
        if (object.Get(key) != nullptr) {
            if (!ReadKey(object, key, 0, kMaxPlugTimeMs, ms)) {
                return false;
            }
            *out = ms;
        }
    }
    // This check also protects the next one, which reads the value of unplugAfterMs.
    if (drive.replugAfterMs && !drive.unplugAfterMs) {
        return object.Reader().Fail(object.PathOf("replugAfterMs"),
                                    "needs unplugAfterMs (the drive must leave before it returns)");
    }
    // Equal times are refused too: with unplugAfterMs at 5000 the earliest return is 5001.
    if (drive.replugAfterMs && *drive.replugAfterMs <= *drive.unplugAfterMs) {
        return object.Reader().Fail(
            object.PathOf("replugAfterMs"),
            "must be later than unplugAfterMs (" + Str(*drive.unplugAfterMs) + ")");
    }
    return true;
}

bool ReadLetter(CJsonFieldReader& reader, const CObjectReader& object, char& letter) {
    const Json* value = object.Get("letter");
    if (value == nullptr) {
        return reader.Fail(object.PathOf("letter"), "missing (the drive letter, \"C\" to \"Z\")");
    }
    // The size is tested before the first character is read. Lower case is refused and not
    // converted, so ParseProfileText can compare letters directly when it looks for duplicates.
    if (!value->is_string() || value->get_ref<const std::string&>().size() != 1 ||
        value->get_ref<const std::string&>()[0] < 'A' ||
        value->get_ref<const std::string&>()[0] > 'Z') {
        return reader.Fail(object.PathOf("letter"), "must be one capital letter \"A\" to \"Z\"");
    }
    letter = value->get_ref<const std::string&>()[0];
    return true;
}

// The texts of the drive's INQUIRY answer.
bool ReadInquiryTexts(CJsonFieldReader& reader, const Json& value, const std::string& path,
                      S_INQUIRY_TEXT& inquiry) {
    // The limits are the field widths of the standard INQUIRY data. inquiry already holds the
    // texts of the family, and a missing key keeps them, so a profile can change the revision
    // alone.
    CObjectReader text(reader, value, path, {"vendor", "product", "revision", "vendorSpecific"});
    return text.Ok() && ReadTextKey(text, "vendor", 8, inquiry.vendor) &&
           ReadTextKey(text, "product", 16, inquiry.product) &&
           ReadTextKey(text, "revision", 4, inquiry.revision) &&
           ReadTextKey(text, "vendorSpecific", 20, inquiry.vendorSpecific);
}

// Each counter may use the full 32 bits, and one that is left out keeps its starting value.
bool ReadCounters(CJsonFieldReader& reader, const Json& value, const std::string& path,
                  S_AMBRISA_COUNTERS& counters) {
    CObjectReader fields(reader, value, path,
                         {"errorSectors", "transferredSectors", "lastSectorAddress"});
    return fields.Ok() && ReadKey(fields, "errorSectors", 0, 0xFFFFFFFFu, counters.errorSectors) &&
           ReadKey(fields, "transferredSectors", 0, 0xFFFFFFFFu, counters.transferredSectors) &&
           ReadKey(fields, "lastSectorAddress", 0, 0xFFFFFFFFu, counters.lastSectorAddress);
}

// The list keeps the order of the file. The override is moved in, as it can carry a whole reply.
bool ReadOverrides(CJsonFieldReader& reader, const Json& value, const std::string& path,
                   std::vector<S_REPLY_OVERRIDE>& overrides) {
    if (!value.is_array()) {
        return reader.Fail(path, "must be a list of overrides");
    }
    for (std::size_t i = 0; i < value.size(); ++i) {
        S_REPLY_OVERRIDE override;
        if (!ReadOverride(reader, value[i], Item(path, i), override)) {
            return false;
        }
        overrides.push_back(std::move(override));
    }
    return true;
}

// The model family, and what the drive answers by default for it.
bool ReadFamily(CJsonFieldReader& reader, const CObjectReader& object,
                S_EMULATED_DRIVE_PROFILE& drive) {
    // Must run before the identity, the INQUIRY texts and the Real Time Ambrisa support are read:
    // it sets all three from the family and would overwrite what the profile says about them.
    if (!ReadTextKey(object, "family", 16, drive.family)) {
        return false;
    }
    if (drive.family.empty()) {
        return reader.Fail(object.PathOf("family"), "must not be empty");
    }
    // A family other than these two is accepted. It starts with an empty identity and without Real
    // Time Ambrisa, and the profile can still set both.
    const bool m07 = drive.family == "VKD-M07";
    const bool m09 = drive.family == "VKD-M09";
    drive.identity = m07 ? "KPW 3300HX64" : (m09 ? "KPW 3101HX15" : "");
    drive.inquiry = DefaultInquiryText(drive.family);
    drive.realTimeAmbrisaSupported = m07;
    return true;
}

// Builds one drive in a fixed order, because defaults depend on earlier keys: the family gives the
// identity and texts, and the Real Time Ambrisa support shapes the settings. The order of keys in
// the file has no influence. The first failure ends the drive, and ParseProfileText then drops the
// profile.
bool ReadDrive(CJsonFieldReader& reader, const Json& value, const std::string& path,
               const S_EMULATOR_TIMING& defaultTiming, const std::filesystem::path& baseFolder,
               S_EMULATED_DRIVE_PROFILE& drive) {
    CObjectReader object(
        reader, value, path,
        {"letter", "family", "identity", "inquiry", "description", "realTimeAmbrisaSupported",
         "settings", "counters", "disc", "tray", "timing", "overrides", "savedSettingsFile",
         "heldByAnotherProgram", "unplugAfterMs", "replugAfterMs"});
    if (!object.Ok()) {
        return false;
    }
    // Kept in a local until the reset below is done, which would wipe it. A bad letter leaves the
    // caller's record as it was.
    char letter = 0;
    if (!ReadLetter(reader, object, letter)) {
        return false;
    }
    drive = {};
    drive.letter = letter;
    // The chain runs from left to right and stops at the first failure, so ReadFamily has set its
    // defaults before the keys that replace them are read.
    if (!ReadFamily(reader, object, drive) ||
        !ReadTextKey(object, "identity", 16, drive.identity) ||
        !ReadTextKey(object, "description", 200, drive.description) ||
        !ReadKey(object, "realTimeAmbrisaSupported", drive.realTimeAmbrisaSupported) ||
        !ReadKey(object, "heldByAnotherProgram", drive.heldByAnotherProgram)) {
        return false;
    }
    if (const Json* inquiry = object.Get("inquiry");
        inquiry != nullptr &&
        !ReadInquiryTexts(reader, *inquiry, object.PathOf("inquiry"), drive.inquiry)) {
        return false;
    }
    // Comes after realTimeAmbrisaSupported has its final value, since the default block depends on
    // it.
    drive.settings = DefaultSettingsBlock(drive.realTimeAmbrisaSupported);
    if (const Json* settings = object.Get("settings");
        settings != nullptr && !ReadSettings(reader, *settings, object.PathOf("settings"),
                                             drive.realTimeAmbrisaSupported, drive.settings)) {
        return false;
    }
    if (const Json* counters = object.Get("counters");
        counters != nullptr &&
        !ReadCounters(reader, *counters, object.PathOf("counters"), drive.counters)) {
        return false;
    }
    // null means the same as a missing key: the drive has no disc.
    if (const Json* disc = object.Get("disc"); disc != nullptr && !disc->is_null()) {
        // A separate record keeps drive.disc empty until the disc has passed all its checks.
        S_EMULATED_DISC record;
        if (!ReadDisc(reader, *disc, object.PathOf("disc"), record)) {
            return false;
        }
        drive.disc = std::move(record);
    }
    std::size_t tray = 0;
    if (!ReadChoice(object, "tray", {"closed", "open"}, tray)) {
        return false;
    }
    drive.trayOpen = tray == 1;
    // The profile's timing applies unless the drive has its own, which then replaces it entirely.
    drive.timing = defaultTiming;
    if (const Json* timing = object.Get("timing");
        timing != nullptr && !ReadTiming(reader, *timing, object.PathOf("timing"), drive.timing)) {
        return false;
    }
    if (const Json* overrides = object.Get("overrides");
        overrides != nullptr &&
        !ReadOverrides(reader, *overrides, object.PathOf("overrides"), drive.overrides)) {
        return false;
    }
    if (const Json* file = object.Get("savedSettingsFile");
        file != nullptr && !ReadSavedSettingsFile(reader, *file, object.PathOf("savedSettingsFile"),
                                                  baseFolder, drive.savedSettingsFile)) {
        return false;
    }
    // Runs last and needs both times at once, so it gets the whole object and not a single value.
    return ReadPlugTimes(object, drive);
}

// "[json.exception.parse_error.101] parse error at line 2, column 5: ..." without the tag.
std::string ParseErrorText(const std::string& what) {
    // The first "] " ends the tag. A text without one is returned whole, so an unexpected form
    // still reaches the user.
    const std::size_t tag = what.find("] ");
    return tag == std::string::npos ? what : what.substr(tag + 2);
}

}  // namespace

namespace {

// The common path of both entry points: parse the JSON, read the shared timing, read the drives
// one by one, compare each with those before it. The result carries either a profile or an error.
// ok carries the state through, and after a failure the remaining steps are skipped.
S_PROFILE_LOAD ParseProfileText(std::string_view text, const std::string& sourceName,
                                const std::filesystem::path& baseFolder) {
    S_PROFILE_LOAD result;
    CJsonFieldReader reader(sourceName);
    Json document;
    // Parsing has its own try block so that a syntax error is worded differently from a failure
    // while reading the fields.
    try {
        document = Json::parse(text);
    } catch (const Json::exception& error) {
        // The JSON library's exceptions derive from std::exception, so this handler must stand
        // before the general one or it would not be reached.
        result.error = sourceName + ": not valid JSON: " + ParseErrorText(error.what());
        return result;
    } catch (const std::exception& error) {
        result.error = sourceName + ": cannot be read: " + error.what();
        return result;
    }
    try {
        CObjectReader root(reader, document, "", {"drives", "timing"});
        S_EMULATOR_PROFILE profile;
        S_EMULATOR_TIMING timing;
        bool ok = root.Ok();
        if (ok) {
            // Read before the drives even if it follows them in the file, because each drive takes
            // it as its default.
            if (const Json* value = root.Get("timing")) {
                ok = ReadTiming(reader, *value, "timing", timing);
            }
        }
        // After an earlier failure the pointer is null. Each use below tests ok first and so does
        // not touch it.
        const Json* drives = ok ? root.Get("drives") : nullptr;
        if (ok && drives == nullptr) {
            // The key is required, but an empty list is a valid profile without drives.
            ok = reader.Fail("drives", "missing (the list of drives, [] for none)");
        } else if (ok && !drives->is_array()) {
            ok = reader.Fail("drives", "must be a list of drives");
        }
        for (std::size_t i = 0; ok && i < drives->size(); ++i) {
            S_EMULATED_DRIVE_PROFILE drive;
            const std::string path = Item("drives", i);
            ok = ReadDrive(reader, (*drives)[i], path, timing, baseFolder, drive);
            // Each new drive is compared with the accepted ones, so every pair is checked once and
            // the message names the earlier drive.
            for (std::size_t j = 0; ok && j < profile.drives.size(); ++j) {
                if (profile.drives[j].letter == drive.letter) {
                    ok = reader.Fail(Join(path, "letter"),
                                     std::string("drive letter ") + drive.letter +
                                         " is already used by " + Item("drives", j));
                } else if (IsSameSavedSettingsFile(profile.drives[j].savedSettingsFile,
                                                   drive.savedSettingsFile)) {
                    ok = reader.Fail(Join(path, "savedSettingsFile"),
                                     "the same file as " + Item("drives", j) +
                                         " (each drive keeps its own settings)");
                }
            }
            // Added only after the comparison, or the drive would be found equal to itself.
            if (ok) {
                profile.drives.push_back(std::move(drive));
            }
        }
        if (ok) {
            result.profile = std::move(profile);
        } else {
            // Holds what the last Fail recorded, as nothing more is read once ok is false.
            result.error = reader.Error();
        }
    } catch (const std::exception& error) {
        result.error = sourceName + ": cannot be read: " + error.what();
        // An exception leaves no half-made profile beside the error.
        result.profile.reset();
    }
    return result;
}

// Turns a path into text and a base folder for ParseProfileText. Up to the close call, failures
// are only noted in result.error, so the descriptor is closed at one place.
S_PROFILE_LOAD ReadProfileFile(const std::filesystem::path& path) {
    S_PROFILE_LOAD result;
    std::error_code code;
    // Opening a folder for reading succeeds on POSIX systems, so it is tested first to get a
    // clearer message. The error code version does not throw; when the test itself fails, open
    // reports the reason.
    if (std::filesystem::is_directory(path, code)) {
        result.error = path.string() + ": is a folder, not a profile file";
        return result;
    }
    // Opened without waiting (a FIFO would block) and read only when it is a regular file of a
    // sensible size (a device such as /dev/zero never ends).
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        result.error =
            path.string() + ": cannot read the file (" + platform::ErrorText(errno) + ")";
        return result;
    }
    struct stat info {};
    std::string content;
    // Looks at the open descriptor and not at the path again, so the file that is checked is the
    // one that is read.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        result.error = path.string() + ": is not a regular file";
    } else if (info.st_size > static_cast<off_t>(kMaxProfileSize)) {
        result.error = path.string() + ": is larger than a profile can be (" +
                       Str(kMaxProfileSize / 1024) + " KiB)";
    } else {
        char buffer[16384];
        for (;;) {
            const ssize_t count = ::read(fd, buffer, sizeof buffer);
            // A signal can interrupt a read before any data has arrived. That is no error, and the
            // read is tried again.
            if (count < 0 && errno == EINTR) {
                continue;
            }
            if (count < 0) {
                result.error =
                    path.string() + ": cannot read the file (" + platform::ErrorText(errno) + ")";
                break;
            }
            // 0 marks the end of the file. Shorter reads than the buffer are normal and just
            // continue the loop.
            if (count == 0) {
                break;
            }
            content.append(buffer, static_cast<std::size_t>(count));
            // The size from fstat is not enough: a file can grow while it is read, and some system
            // files report 0. The text passes the limit by at most one buffer of 16384 bytes
            // before this stops it.
            if (content.size() > kMaxProfileSize) {
                result.error = path.string() + ": is larger than a profile can be (" +
                               Str(kMaxProfileSize / 1024) + " KiB)";
                break;
            }
        }
    }
    ::close(fd);
    // Tested after the close, so a failed read returns without leaving the descriptor open. A
    // partly read text is not parsed.
    if (!result.error.empty()) {
        return result;
    }
    // Relative savedSettingsFile paths start from this folder. A profile "p/a.json" opened from
    // "/w" gives "/w/p".
    std::filesystem::path folder = std::filesystem::absolute(path, code).parent_path();
    // If no absolute path can be made, the folder as written is used, which may be relative.
    if (code) {
        folder = path.parent_path();
    }
    return ParseProfileText(content, path.string(), folder);
}

// A message names a file and quotes its text: nothing in it may drive the terminal.
S_PROFILE_LOAD Printable(S_PROFILE_LOAD result) {
    // Applied once to the finished message, so the code that builds messages can insert file text
    // as it is. The profile passes through unchanged.
    result.error = platform::EscapeUnprintable(result.error, platform::ETextOrigin::File);
    return result;
}

}  // namespace

// For text that is already in memory. lockKey is not set here, because only LoadProfile knows the
// file that it is made from.
S_PROFILE_LOAD ParseProfile(std::string_view text, const std::string& sourceName,
                            const std::filesystem::path& baseFolder) {
    return Printable(ParseProfileText(text, sourceName, baseFolder));
}

S_PROFILE_LOAD LoadProfile(const std::filesystem::path& path) {
    S_PROFILE_LOAD load = Printable(ReadProfileFile(path));
    if (load.profile) {
        // A drive that keeps nothing on disk is locked by its profile and letter, so two
        // programs on one profile still take turns.
        std::error_code error;
        // Resolves symbolic links and relative parts, so two ways of naming one profile lead to
        // the same key.
        const std::filesystem::path absolute = std::filesystem::weakly_canonical(path, error);
        for (S_EMULATED_DRIVE_PROFILE& drive : load.profile->drives) {
            if (drive.savedSettingsFile.empty()) {
                // Drive D of "/p/a.json" gets "/p/a.json:D", so two drives of one profile do not
                // block each other. If the path could not be resolved, it is used as given.
                drive.lockKey = (error ? path : absolute).string() + ':' + drive.letter;
            }
        }
    }
    return load;
}

// An empty argument selects the built-in profile, which needs no file and cannot fail to parse.
// Any other text is taken as a path.
S_PROFILE_LOAD ProfileForArgument(std::string_view value) {
    if (value.empty()) {
        S_PROFILE_LOAD result;
        result.profile = BuiltInProfile();
        return result;
    }
    return LoadProfile(std::filesystem::path(value));
}

}  // namespace emu
