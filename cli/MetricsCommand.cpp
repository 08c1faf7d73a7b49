// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/MetricsCommand.h"

#include <algorithm>
#include <functional>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/CliJson.h"
#include "cli/CliMain.h"
#include "cli/CliOptions.h"
#include "cli/CommandSession.h"
#include "cli/SetCommand.h"
#include "cli/SettingNames.h"
#include "drive/DriveClaim.h"
#include "drive/DriveIdentity.h"
#include "drive/DriveSettings.h"
#include "drive/SelectedDrive.h"
#include "pages/status/StatusLogic.h"
#include "platform/files/Files.h"
#include "platform/locale/PrintableText.h"
#include "platform/scsi/ScsiTransport.h"

namespace cli {

namespace {

using json = nlohmann::ordered_json;

// A label value: drive text with only printable ASCII left, then the format's escapes.
std::string LabelValue(const std::string& text) {
    std::string value;
    // The drive text is reduced first and escaped second, so a backslash left by the first step is
    // doubled as well. A family of a"b comes out as a\"b, which keeps the quote from ending the
    // label value early.
    for (const char c : platform::EscapeUnprintable(text, platform::ETextOrigin::Drive)) {
        if (c == '\\' || c == '"') {
            value += '\\';
        }
        value += c;
    }
    return value;
}

// Builds the label set that identifies one drive's sample, such as
// {drive="D",family="F",node="/dev/sr0"}. extra goes in just before the closing brace, so it must
// be empty or begin with a comma, as the result of Label does.
std::string Labels(const S_DRIVE_METRICS& drive, const std::string& extra = {}) {
    std::string labels = "{drive=\"" + std::string(1, drive.letter) + "\",family=\"" +
                         LabelValue(drive.family) + "\",node=\"" + LabelValue(drive.node) + "\"";
    return labels + extra + "}";
}

// One more label for the extra argument of Labels: mode and off give ,mode="off" with the leading
// comma. Only the value is escaped, so name must already be a valid label name.
std::string Label(const char* name, const std::string& value) {
    return std::string(",") + name + "=\"" + LabelValue(value) + "\"";
}

const char* WriteModeName(int code) {
    switch (code) {
        case kWriteModeOff:
            return "off";
        case kWriteModeSurfaceQuality:
            return "surface-quality";
        case kWriteModeWriteQuality:
            return "write-quality";
        case kWriteModeOverSpeedProtection:
            return "over-speed-protection";
        case kWriteModeSurfaceQualityHighSpeed:
            return "surface-quality-high-speed";
        // A code without a name still gets a sample. The write mode families put the number in
        // their code label, so two unnamed codes stay distinct.
        default:
            return "unknown";
    }
}

// The defect level of a result letter: 0 for A (no defect) to 3 for D.
int DefectLevel(const std::string& letter) {
    // Counts from the letter A, so C gives 'C' - 'A' = 2. An empty level counts as 0.
    return letter.empty() ? 0 : letter[0] - 'A';
}

// Collects the exposition text family by family. The text format wants the samples of one metric
// in a single group under its HELP and TYPE lines, which is why Family loops over the drives for
// one name, not over the names for one drive.
class CExposition {
public:
    // Only a reference to the drives is kept, so the vector must outlive this object.
    explicit CExposition(const std::vector<S_DRIVE_METRICS>& drives) : m_drives(drives) {}

    // One family: its HELP and TYPE lines, then a sample for each drive that has one.
    // sample returns false for a drive without it; it appends "LABELS VALUE" lines.
    void Family(const char* name, const char* type, const char* help,
                const std::function<void(const S_DRIVE_METRICS&, std::string&)>& sample) {
        std::string samples;
        for (const S_DRIVE_METRICS& drive : m_drives) {
            std::string lines;
            // The callback writes its lines without the metric name. A drive that has no value
            // appends nothing, and the loop below then adds no sample for it.
            sample(drive, lines);
            std::istringstream stream(lines);
            // Each line gets the name in front, so one callback can give several samples for a
            // drive: two lines {..} 1 and {..} 2 become name{..} 1 and name{..} 2. The line feed
            // that ends the last line does not produce an extra empty sample.
            for (std::string line; std::getline(stream, line);) {
                samples += std::string(name) + line + "\n";
            }
        }
        // The HELP and TYPE lines are written even when no drive gave a sample. help goes in
        // unescaped, so it must not contain a line feed or a backslash.
        m_text += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type +
                  "\n" + samples;
    }
    // A family with a single sample and no labels, for a value that belongs to the whole run and
    // not to one drive.
    void Plain(const char* name, const char* type, const char* help, const std::string& value) {
        m_text += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type +
                  "\n" + name + " " + value + "\n";
    }
    const std::string& Text() const { return m_text; }

private:
    const std::vector<S_DRIVE_METRICS>& m_drives;
    std::string m_text;
};

// A sample of a drive whose settings were read: value of the settings.
using SettingValue = std::function<std::string(const S_SETTINGS_SNAPSHOT&)>;

// Wraps a function of the settings into the callback Family expects, adding the labels and the
// line end. The lambda holds its own copy of value, because the argument is a temporary that is
// gone by the time Family calls the result.
std::function<void(const S_DRIVE_METRICS&, std::string&)> Setting(const SettingValue& value) {
    return [value](const S_DRIVE_METRICS& drive, std::string& lines) {
        // The settings of an unread drive are defaults or incomplete answers, so the sample is
        // left out instead of showing a misleading 0.
        if (drive.read) {
            lines += Labels(drive) + " " + value(drive.settings) + "\n";
        }
    };
}

std::string Flag(bool on) {
    return on ? "1" : "0";
}

// Reads one drive under a reading claim; a busy drive is left unread.
S_DRIVE_METRICS ReadDrive(const S_SCANNED_DRIVE& scanned, ICommandSession& session) {
    S_DRIVE_METRICS metrics;
    metrics.letter = scanned.letter;
    metrics.label = scanned.label;
    metrics.cdCheck = scanned.cdCheckSupported;
    // The scan result is matched to its device node by letter. If no device in the list has the
    // letter, node stays empty and the label is written as node="".
    for (const platform::DeviceEntry& device : platform::GetScsiBackend().ListDevices()) {
        if (device.letter == scanned.letter) {
            metrics.node = device.node;
        }
    }
    CSelectedDrive drive;
    // A drive that cannot be selected is returned with read and busy both false, so it shows as up
    // 0 and busy 0, with an empty family label.
    if (!drive.Select(scanned.letter)) {
        return metrics;
    }
    ScsiDevice& device = drive.Device();
    // Taken before the first query, so that a command refused anywhere below, the family query
    // included, makes the count differ at the end.
    const int refusedBefore = session.RefusedCommands();
    // Asked before the claim is tried, so a busy drive carries its family label too.
    metrics.family = GetModelFamily(device);
    {
        // The claim lasts until the end of this block, so it covers the settings, counters and
        // disc queries and is released before CloseDrive.
        const CDriveClaim claim(device, EClaimPurpose::Reading);
        if (!claim) {
            metrics.busy = true;
        } else {
            metrics.settings = ReadSettingsSnapshot(device);
            // The counters are asked for only where Real Time Ambrisa is supported. Otherwise the
            // optional stays empty, and the counter and quality level families skip the drive.
            if (metrics.settings.realTimeSupported) {
                AmbrisaCounters counters;
                ReadAmbrisaCounters(device, counters);
                metrics.counters = counters;
                metrics.qualityLevel = ComputeQualityLevel(counters);
            }
            metrics.discPresent = GetDiscTypeCode(device) != kDiscTypeNone;
            // Must come after the last query. If the count was 3 before and is 4 now, one command
            // was refused and the whole drive counts as unread, even though some fields above were
            // filled. The sample callbacks therefore test read before they use settings, counters
            // or discPresent.
            metrics.read = session.RefusedCommands() == refusedBefore;
        }
    }
    // Reached by busy and read drives alike; only a drive that was never selected skips it.
    CloseDrive(device);
    return metrics;
}

// Each drive: its label, and whether it was read.
void AddDriveFamilies(CExposition& text) {
    // The facts sit in the labels and the value is a constant 1, the usual form for text in this
    // format. A drive that was not read is listed here too.
    text.Family("halvern_drive_info", "gauge",
                "The drive's label and whether it offers the audio CD check (always 1).",
                [](const S_DRIVE_METRICS& drive, std::string& lines) {
                    lines += Labels(drive, Label("label", drive.label) +
                                               Label("cd_check", drive.cdCheck ? "yes" : "no")) +
                             " 1\n";
                });
    // Read together with the busy family: up 0 with busy 1 means another program held the drive,
    // up 0 with busy 0 means it could not be selected or refused a command.
    text.Family("halvern_drive_up", "gauge",
                "1 when the drive's state was read, 0 when it was busy or did not answer.",
                [](const S_DRIVE_METRICS& drive, std::string& lines) {
                    lines += Labels(drive) + " " + Flag(drive.read) + "\n";
                });
    text.Family("halvern_drive_busy", "gauge",
                "1 when another program of this utility held the drive, so it was not read.",
                [](const S_DRIVE_METRICS& drive, std::string& lines) {
                    lines += Labels(drive) + " " + Flag(drive.busy) + "\n";
                });
}

// The feature settings of each drive that was read.
void AddSettingFamilies(CExposition& text) {
    text.Family("halvern_drive_reading_mode", "gauge",
                "The reading mode in effect, as set reading-mode names it (always 1).",
                [](const S_DRIVE_METRICS& drive, std::string& lines) {
                    if (!drive.read) {
                        return;
                    }
                    const S_SETTINGS_SNAPSHOT& s = drive.settings;
                    // Only the quiet feature selection has a separate mode below it, so
                    // readingMode is consulted for that one alone. For the others the selection's
                    // name serves as the mode, and both labels read the same.
                    const std::string mode = s.selection == kReadingSelectionQuietFeature
                                                 ? ReadingModeName(s.readingMode)
                                                 : ReadingSelectionName(s.selection);
                    lines +=
                        Labels(drive, Label("mode", mode) +
                                          Label("selection", ReadingSelectionName(s.selection))) +
                        " 1\n";
                });
    text.Family("halvern_drive_ambrisa_mode", "gauge",
                "The Ambrisa read recovery mode: off, master or perfect (always 1).",
                [](const S_DRIVE_METRICS& drive, std::string& lines) {
                    if (drive.read) {
                        lines +=
                            Labels(drive, Label("mode", AmbrisaModeName(drive.settings.ambrisa))) +
                            " 1\n";
                    }
                });
    text.Family("halvern_drive_real_time_ambrisa_supported", "gauge",
                "1 when the drive supports Real Time Ambrisa.",
                Setting([](const S_SETTINGS_SNAPSHOT& s) { return Flag(s.realTimeSupported); }));
    text.Family("halvern_drive_real_time_ambrisa_enabled", "gauge",
                "1 when Real Time Ambrisa is on (drives that support it).",
                [](const S_DRIVE_METRICS& drive, std::string& lines) {
                    // A drive without the feature gets no sample, so a 0 here means switched off
                    // and not unsupported; the family before this one tells the two apart.
                    if (drive.read && drive.settings.realTimeSupported) {
                        lines += Labels(drive) + " " + Flag(drive.settings.realTimeOn) + "\n";
                    }
                });
    text.Family("halvern_drive_peak_power_reducer_enabled", "gauge",
                "1 when Peak Power Reducer is on.",
                Setting([](const S_SETTINGS_SNAPSHOT& s) { return Flag(s.peakPower); }));
    text.Family("halvern_drive_video_audio_mode_enabled", "gauge",
                "1 when the drive holds the Video and Audio Mode's settings.",
                Setting([](const S_SETTINGS_SNAPSHOT& s) { return Flag(s.preset); }));
    text.Family("halvern_drive_led_off_enabled", "gauge", "1 when LED off is on.",
                Setting([](const S_SETTINGS_SNAPSHOT& s) { return Flag(s.ledOff); }));
    text.Family("halvern_drive_smooth_tray_loading_enabled", "gauge",
                "1 when smooth tray loading is on.",
                Setting([](const S_SETTINGS_SNAPSHOT& s) { return Flag(s.smoothTray); }));
    text.Family("halvern_drive_bdr_high_speed_recording_enabled", "gauge",
                "1 when BD-R high speed recording is on.",
                Setting([](const S_SETTINGS_SNAPSHOT& s) { return Flag(s.bdrHighSpeed); }));
    // Runs twice, BD first, to give two families with the same shape. Within one pass, bd picks
    // the name, the help text and the settings field, so the three have to stay in step.
    for (const bool bd : {true, false}) {
        text.Family(bd ? "halvern_drive_bd_write_mode" : "halvern_drive_dvd_write_mode", "gauge",
                    bd ? "The BD write mode: its code and name (always 1)."
                       : "The DVD write mode: its code and name (always 1).",
                    [bd](const S_DRIVE_METRICS& drive, std::string& lines) {
                        if (!drive.read) {
                            return;
                        }
                        const int code =
                            bd ? drive.settings.bdWriteMode : drive.settings.dvdWriteMode;
                        lines += Labels(drive, Label("code", std::to_string(code)) +
                                                   Label("mode", WriteModeName(code))) +
                                 " 1\n";
                    });
    }
    // The state is passed on as the plain number from the snapshot, without a name for it.
    text.Family("halvern_drive_speed_limit_state", "gauge", "The drive's speed limit state.",
                Setting([](const S_SETTINGS_SNAPSHOT& s) { return std::to_string(s.speedLimit); }));
}

// The disc and the read quality counters of each drive that was read.
void AddReadingFamilies(CExposition& text) {
    text.Family("halvern_drive_disc_present", "gauge", "1 when a readable disc is in the drive.",
                [](const S_DRIVE_METRICS& drive, std::string& lines) {
                    if (drive.read) {
                        lines += Labels(drive) + " " + Flag(drive.discPresent) + "\n";
                    }
                });
    // Makes the callback for one counter field, chosen by a pointer to member, so both counter
    // families share the same test. The pointer is captured by value because the callback is used
    // after this lambda has returned.
    const auto counter = [](std::uint32_t AmbrisaCounters::*member) {
        return [member](const S_DRIVE_METRICS& drive, std::string& lines) {
            if (drive.read && drive.counters) {
                lines += Labels(drive) + " " + std::to_string((*drive.counters).*member) + "\n";
            }
        };
    };
    // Typed as a counter although the drive's counters can be cleared: a drop to a lower value is
    // read as a reset by the usual rate functions.
    text.Family("halvern_drive_real_time_ambrisa_transferred_sectors_total", "counter",
                "Sectors transferred since the counters were last cleared (Real Time Ambrisa).",
                counter(&AmbrisaCounters::transferredSectorCount));
    text.Family("halvern_drive_real_time_ambrisa_error_sectors_total", "counter",
                "Sectors read with errors since the counters were last cleared (Real Time "
                "Ambrisa).",
                counter(&AmbrisaCounters::errorSectorCount));
    text.Family("halvern_drive_real_time_ambrisa_quality_level", "gauge",
                "The read quality indicator's level, 0 (perfect) to 8 (fatal).",
                [](const S_DRIVE_METRICS& drive, std::string& lines) {
                    // qualityLevel is computed only when the counters were read, so it needs the
                    // same two tests as the counters themselves.
                    if (drive.read && drive.counters) {
                        lines += Labels(drive) + " " + std::to_string(drive.qualityLevel) + "\n";
                    }
                });
}

// The last CD check kept for each drive.
void AddCdCheckFamilies(CExposition& text) {
    // Adapts a function of the kept result into a Family callback that skips drives without one.
    // It does not look at read, because the result comes from a file: a busy drive still reports
    // its last check. The function passed in must end its own lines with a line feed.
    const auto result =
        [](const std::function<std::string(const S_KEPT_CDCHECK&, const S_DRIVE_METRICS&)>& line) {
            return [line](const S_DRIVE_METRICS& drive, std::string& lines) {
                if (drive.cdCheckResult) {
                    lines += line(*drive.cdCheckResult, drive);
                }
            };
        };
    text.Family("halvern_drive_cd_check_info", "gauge",
                "The last audio CD check: its level, condition and mode (always 1).",
                result([](const S_KEPT_CDCHECK& kept, const S_DRIVE_METRICS& drive) {
                    return Labels(drive, Label("level", kept.level) +
                                             Label("condition", kept.condition) +
                                             Label("mode", kept.mode)) +
                           " 1\n";
                }));
    text.Family("halvern_drive_cd_check_defect_level", "gauge",
                "The last audio CD check's level: 0 for A (no defect) to 3 for D.",
                result([](const S_KEPT_CDCHECK& kept, const S_DRIVE_METRICS& drive) {
                    return Labels(drive) + " " + std::to_string(DefectLevel(kept.level)) + "\n";
                }));
    text.Family("halvern_drive_cd_check_defect_samples", "gauge",
                "Samples of each defect level the last audio CD check found.",
                result([](const S_KEPT_CDCHECK& kept, const S_DRIVE_METRICS& drive) {
                    // Three samples for one drive, which Family splits and names one by one. With
                    // counts of 5, 2 and 0 they are level B 5, level C 2 and level D 0. The level
                    // label is what keeps the three series from being duplicates.
                    return Labels(drive, Label("level", "B")) + " " + std::to_string(kept.levelB) +
                           "\n" + Labels(drive, Label("level", "C")) + " " +
                           std::to_string(kept.levelC) + "\n" + Labels(drive, Label("level", "D")) +
                           " " + std::to_string(kept.levelD) + "\n";
                }));
    text.Family("halvern_drive_cd_check_finished_timestamp_seconds", "gauge",
                "When the last audio CD check finished, in seconds since 1970.",
                result([](const S_KEPT_CDCHECK& kept, const S_DRIVE_METRICS& drive) {
                    // The value is written in whole seconds as kept, which is the unit the metric
                    // name promises.
                    return Labels(drive) + " " + std::to_string(kept.finished) + "\n";
                }));
}

}  // namespace

// Builds the complete text from drives already read and sends no commands itself. An empty vector
// is valid: it gives a drive count of 0 and the HELP and TYPE lines of the other families without
// samples.
std::string FormatMetrics(const std::vector<S_DRIVE_METRICS>& drives) {
    CExposition text(drives);
    // Counts the entries passed in, so busy and unread drives are included.
    text.Plain("halvern_drive_supported_drives", "gauge", "Supported drives found on this machine.",
               std::to_string(drives.size()));
    AddDriveFamilies(text);
    AddSettingFamilies(text);
    AddReadingFamilies(text);
    AddCdCheckFamilies(text);
    return text.Text();
}

// Chooses the drives, reads them one after another, formats the text once and then delivers it to
// a file, to out or inside a JSON line. Drives that are busy or do not answer are part of the
// report and do not change the exit code; failing to deliver the text does.
int RunMetricsCommand(ICommandSession& session, const S_CLI_OPTIONS& options, std::ostream& out,
                      std::ostream& err) {
    std::vector<S_SCANNED_DRIVE> scanned;
    // A letter given by the user has to lead to a drive: if ChooseDrives returns none, the command
    // stops with the status it left, and nothing is written. Without a letter, an empty scan goes
    // on and produces a report with 0 drives.
    if (options.driveLetter != 0) {
        int status = kExitOk;
        scanned = session.ChooseDrives(false, status);
        if (scanned.empty()) {
            return status;
        }
    } else {
        scanned = ScanSupportedDrives();  // none is a state to report too
    }
    // A folder given in the options takes precedence over the default one. If the name is empty,
    // no kept results are looked up and the CD check families get no samples.
    const std::string folder = options.resultsDir ? *options.resultsDir : KeptCdCheckFolder();
    std::vector<S_DRIVE_METRICS> drives;
    json summary = json::array();
    for (const S_SCANNED_DRIVE& drive : scanned) {
        S_DRIVE_METRICS metrics = ReadDrive(drive, session);
        if (!folder.empty()) {
            metrics.cdCheckResult = ReadKeptCdCheck(folder, drive.letter);
            // The presence test has to come first, since label is read through the optional.
            if (metrics.cdCheckResult && metrics.cdCheckResult->label != drive.label) {
                metrics.cdCheckResult.reset();  // another drive's result under this letter
            }
        }
        if (metrics.busy) {
            // Sent to err, so that out carries nothing but the metrics or the JSON line.
            err << "halvern-drive: drive " << drive.letter
                << " is busy: another program of this utility is using it; not read\n";
        }
        // Filled before the move below, which leaves metrics without usable contents.
        summary.push_back({{"drive", std::string(1, drive.letter)},
                           {"read", metrics.read},
                           {"busy", metrics.busy},
                           {"cdCheckResult", metrics.cdCheckResult.has_value()}});
        drives.push_back(std::move(metrics));
    }
    const std::string text = FormatMetrics(drives);
    // The file is replaced before any JSON is printed, so a JSON line naming the output means the
    // write succeeded. With a file and no json, out stays empty.
    if (options.outputPath) {
        std::string error;
        // The temporary file (FILE.tmp-XXXXXX) does not end in .prom, so the textfile collector
        // never reads a half-written one.
        if (!platform::ReplaceFile(*options.outputPath, text, 0644, error)) {
            return session.Fail(kExitDrive, "output-not-written", error, json::object());
        }
    } else if (!options.json) {
        out << text << std::flush;
        // Tested after the flush, because a full disk or a closed pipe may only show once the
        // buffered text is really written.
        if (!out) {
            return session.Fail(kExitDrive, "output-not-written", "cannot write the output",
                                json::object());
        }
    }
    if (options.json) {
        // Exactly one of output and text is null: with a file the object names its path, without
        // one it carries the whole metrics text.
        const json object = {
            {"formatVersion", kJsonFormatVersion},
            {"command", "metrics"},
            {"output", options.outputPath ? json(*options.outputPath) : json(nullptr)},
            {"drives", summary},
            {"text", options.outputPath ? json(nullptr) : json(text)}};
        out << JsonLine(object) << std::flush;
    }
    return kExitOk;
}

}  // namespace cli
