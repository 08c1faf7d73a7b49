// SPDX-License-Identifier: GPL-3.0-or-later
// Profile files (reading, checking, the shipped samples) and the saved-settings file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "EmulatorTestSupport.h"
#include "emulator/EmulatedDrive.h"
#include "emulator/EmulatorProfile.h"
#include "emulator/SavedSettingsFile.h"

namespace {

using namespace emu_test;

// Checks how a profile gets from a JSON file into the emulated drive's structures, and how
// settings saved by a drive survive into its next start. The sample tests load the shipped files
// from a source folder named in the environment, or else from the path built into the test. The
// parse tests compare single fields of a good profile and the exact start of messages for faulty
// ones. The saved-settings tests start a drive, change settings by command, then start another
// with the same file and read the settings block back.
std::filesystem::path SampleFolder() {
    const char* source = std::getenv("HALVERN_SOURCE_DIR");
    if (source == nullptr) {
        return HALVERN_EMULATOR_PROFILES;
    }
    return std::filesystem::path(source) / "emulator" / "profiles";
}

TEST(ProfileSamples, DefaultFileEqualsBuiltInProfile) {
    const emu::S_PROFILE_LOAD loaded = emu::LoadProfile(SampleFolder() / "default.json");
    ASSERT_TRUE(loaded) << loaded.error;
    // Compares the whole profile, so a change to the built-in profile needs the same change in
    // default.json, and the other way round.
    EXPECT_TRUE(*loaded.profile == emu::BuiltInProfile());

    const emu::S_EMULATOR_PROFILE builtIn = emu::BuiltInProfile();
    // Guards the two index accesses below, which would be undefined on a shorter list.
    ASSERT_EQ(builtIn.drives.size(), 2u);
    const emu::S_EMULATED_DRIVE_PROFILE& d = builtIn.drives[0];
    const emu::S_EMULATED_DRIVE_PROFILE& e = builtIn.drives[1];
    EXPECT_NE(d.identity.find("KPW 3300HX64"), std::string::npos);
    EXPECT_NE(d.inquiry.product.find("VKD-M07"), std::string::npos);
    EXPECT_TRUE(d.realTimeAmbrisaSupported);
    ASSERT_TRUE(d.disc);
    EXPECT_EQ(d.disc->tracks.size(), 12u);
    EXPECT_NE(e.identity.find("KPW 3101HX15"), std::string::npos);
    EXPECT_NE(e.inquiry.product.find("VKD-M09"), std::string::npos);
    EXPECT_FALSE(e.realTimeAmbrisaSupported);
    ASSERT_TRUE(e.disc);
    EXPECT_EQ(e.disc->kind, emu::EMediaKind::BdR);
    EXPECT_FALSE(e.disc->mediaId.empty());
    EXPECT_EQ(e.timing.mode, emu::ETimingMode::Realistic);
}

TEST(ProfileSamples, EverySampleLoads) {
    std::size_t count = 0;
    // Takes whatever is in the folder, so a new sample is covered without touching the test, and
    // anything there that is not a valid profile makes it fail.
    for (const auto& entry : std::filesystem::directory_iterator(SampleFolder())) {
        SCOPED_TRACE(entry.path().string());
        const emu::S_PROFILE_LOAD loaded = emu::LoadProfile(entry.path());
        EXPECT_TRUE(loaded) << loaded.error;
        ++count;
    }
    // Without a lower bound, an empty or wrong folder would pass, as the loop would have nothing
    // to check.
    EXPECT_GE(count, 4u);

    const emu::S_PROFILE_LOAD none = emu::LoadProfile(SampleFolder() / "no-drive.json");
    ASSERT_TRUE(none);
    // An empty drive list is valid and differs from a missing "drives" key, which is an error.
    EXPECT_TRUE(none.profile->drives.empty());

    const emu::S_PROFILE_LOAD dvd = emu::LoadProfile(SampleFolder() / "dvd-drives.json");
    ASSERT_TRUE(dvd);
    std::vector<emu::EMediaKind> kinds;
    for (const auto& drive : dvd.profile->drives) {
        // Relies on each drive of this sample having a disc. The kinds are compared in file order,
        // so reordering the sample breaks the test.
        kinds.push_back(drive.disc->kind);
    }
    EXPECT_EQ(kinds, (std::vector<emu::EMediaKind>{emu::EMediaKind::DvdPlusR, emu::EMediaKind::DvdR,
                                                   emu::EMediaKind::DvdRam}));
}

TEST(ProfileParse, ReadsEveryPartOfADrive) {
    CTempFolder folder;
    // Sets most keys to values that differ from the defaults, so that a key which is read but not
    // stored shows up. The timing at the top is instant while the drive asks for realistic, and
    // the drive's own value has to win.
    const std::string text = R"({
      "timing": "instant",
      "drives": [{
        "letter": "F", "family": "VKD-M09", "identity": "KPW 3301HX64",
        "inquiry": { "vendor": "ACME", "revision": "2.10" },
        "description": "test drive",
        "realTimeAmbrisaSupported": true,
        "settings": { "readingMode": "persistent-quiet", "ambrisa": "perfect",
                      "realTimeAmbrisa": true, "ledOff": true, "bdWriteMode": 3,
                      "speedLimit": 1, "bytes": { "60": 7, "0x3E": "0xAB" } },
        "counters": { "errorSectors": 5, "transferredSectors": 65536, "lastSectorAddress": 18000 },
        "disc": { "type": "CD-R", "status": "incomplete", "atip": { "leadIn": "97:24:01" },
                  "tracks": [ { "type": "audio", "length": 1000, "control": 2 },
                              { "session": 2, "type": "data", "length": 500 } ] },
        "tray": "open",
        "timing": { "mode": "realistic", "spinUpMs": 800, "trayCloseMs": 0, "playback": false },
        "overrides": [ { "match": "3C 01 F4", "bytes": { "23": 0 }, "times": 3 },
                       { "match": "51", "sense": "02/04/01" } ],
        "savedSettingsFile": "memory/drive-F.json",
        "unplugAfterMs": 2500, "replugAfterMs": "6000",
        "comment": "keys named comment are free text"
      }]
    })";
    // The last argument is the folder that relative paths in the text are resolved against; no
    // file is read from it here.
    const emu::S_PROFILE_LOAD loaded = emu::ParseProfile(text, "test.json", folder.Path());
    ASSERT_TRUE(loaded) << loaded.error;
    const emu::S_EMULATED_DRIVE_PROFILE& drive = loaded.profile->drives.at(0);
    EXPECT_EQ(drive.letter, 'F');
    EXPECT_EQ(drive.inquiry.vendor, "ACME");
    // The inquiry object gives only vendor and revision, so the product text is filled in from the
    // family.
    EXPECT_EQ(drive.inquiry.product, "BD-RE  VKD-M09");
    EXPECT_EQ(drive.inquiry.revision, "2.10");
    // Named settings end up at fixed places in the settings block, for example ledOff in byte 24.
    // The "bytes" object addresses the block directly, with keys in decimal or hexadecimal: "60"
    // is byte 60 and "0x3E" is byte 62.
    EXPECT_EQ(drive.settings[2], 3);
    EXPECT_EQ(drive.settings[4], 1);
    EXPECT_EQ(drive.settings[5], 0xFE);
    EXPECT_EQ(drive.settings[28], 1);
    EXPECT_EQ(drive.settings[29], 1);
    EXPECT_EQ(drive.settings[24], 1);
    EXPECT_EQ(drive.settings[11], 3);
    EXPECT_EQ(drive.settings[23], 1);
    EXPECT_EQ(drive.settings[60], 7);
    EXPECT_EQ(drive.settings[62], 0xAB);
    EXPECT_EQ(drive.counters, (emu::S_AMBRISA_COUNTERS{5, 65536, 18000}));
    ASSERT_TRUE(drive.disc);
    EXPECT_EQ(drive.disc->atipLeadIn, (emu::S_MSF{97, 24, 1}));
    ASSERT_EQ(drive.disc->tracks.size(), 2u);
    // The second track gives no start. It follows the 1000 sectors of the first, and since it
    // opens session 2 the gap of 11400 sectors is added, which puts it at 12400.
    EXPECT_EQ(drive.disc->tracks[1].start, 1000u + 11400u);  // after the session gap
    // No "control" is given for this track; its type "data" supplies the value.
    EXPECT_EQ(drive.disc->tracks[1].control, emu::kControlDataTrack);
    EXPECT_TRUE(drive.trayOpen);
    EXPECT_EQ(drive.timing.spinUpMs, 800u);
    // A delay of 0 is a value of its own and must not be mistaken for a key that was left out.
    EXPECT_EQ(drive.timing.trayCloseMs, 0u);
    EXPECT_FALSE(drive.timing.playback);
    ASSERT_EQ(drive.overrides.size(), 2u);
    EXPECT_EQ(drive.overrides[0].cdbPrefix, (std::vector<std::uint8_t>{0x3C, 0x01, 0xF4}));
    EXPECT_EQ(drive.overrides[0].times, 3);
    EXPECT_EQ(drive.overrides[1].sense, (emu::S_SENSE_CODE{2, 4, 1}));
    // The relative path was joined to the folder given to ParseProfile, not to the working
    // directory.
    EXPECT_EQ(drive.savedSettingsFile, (folder.Path() / "memory" / "drive-F.json").string());
    EXPECT_EQ(drive.unplugAfterMs, std::optional<std::uint32_t>(2500));
    // Written as a string in the profile, and read as the same kind of number as the unquoted
    // 2500.
    EXPECT_EQ(drive.replugAfterMs, std::optional<std::uint32_t>(6000));
}

// One faulty profile and how its message must begin. The name is used only to tell which case
// failed.
struct S_ERROR_CASE {
    const char* name;
    std::string text;
    std::string expected;  // after "FILE: "
};

TEST(ProfileParse, FaultyProfilesNameFileKeyAndReason) {
    // Supplies the required letter, so the part handed in is the only fault in the text.
    auto drive = [](const std::string& body) {
        return R"({"drives": [{"letter": "D", )" + body + "}]}";
    };
    // Messages name the key by its full path, with list positions counted from 0. Some pairs
    // separate two checks: layers 5 is outside the general range of 1 to 4, while 4 passes that
    // and is refused for a BD-RE. Others sit on a border: "TOOLONGMID" has 10 characters where 9
    // are allowed, and a replug time equal to the unplug time is already too early.
    const std::vector<S_ERROR_CASE> cases = {
        {"top level not an object", "[1, 2]", "top level: must be a JSON object"},
        {"no drives", "{}", "drives: missing"},
        {"unknown top key", R"({"drives": [], "drive": 1})", "drive: unknown key"},
        {"unknown disc key", drive(R"("disc": {"type": "BD-R", "color": "blue"})"),
         "drives[0].disc.color: unknown key"},
        {"unknown track key",
         drive(R"("disc": {"type": "CD-ROM", "tracks": [{"length": 5, "lenght": 6}]})"),
         "drives[0].disc.tracks[0].lenght: unknown key"},
        {"missing letter", R"({"drives": [{"family": "VKD-M07"}]})", "drives[0].letter: missing"},
        {"bad letter", R"({"drives": [{"letter": "dd"}]})",
         "drives[0].letter: must be one capital letter"},
        {"duplicate letter", R"({"drives": [{"letter": "D"}, {"letter": "E"}, {"letter": "D"}]})",
         "drives[2].letter: drive letter D is already used by drives[0]"},
        {"layers out of range", drive(R"("disc": {"type": "BD-R", "layers": 5})"),
         "drives[0].disc.layers: value 5 is out of range (1 to 4)"},
        {"layers beyond the medium", drive(R"("disc": {"type": "BD-RE", "layers": 4})"),
         "drives[0].disc.layers: must be 1 to 3 for a BD-RE"},
        {"write mode out of range", drive(R"("settings": {"bdWriteMode": 7})"),
         "drives[0].settings.bdWriteMode: value 7 is out of range (0 to 4)"},
        {"negative number", drive(R"("counters": {"errorSectors": -1})"),
         "drives[0].counters.errorSectors: value -1 is out of range"},
        {"fraction", drive(R"("counters": {"errorSectors": 1.5})"),
         "drives[0].counters.errorSectors: must be a whole number"},
        {"unknown disc type", drive(R"("disc": {"type": "HD DVD"})"),
         "drives[0].disc.type: must be one of"},
        {"unknown choice", drive(R"("settings": {"readingMode": "loud"})"),
         "drives[0].settings.readingMode: must be one of \"off\", \"performance\""},
        {"real time without support",
         drive(R"("realTimeAmbrisaSupported": false, "settings": {"realTimeAmbrisa": true})"),
         "drives[0].settings.realTimeAmbrisa: the drive does not support Real Time Ambrisa"},
        {"identity too long", drive(R"("identity": "KPW 3300HX64 and more")"),
         "drives[0].identity: is longer than 16 characters"},
        {"media id too long", drive(R"("disc": {"type": "BD-R", "mediaId": "TOOLONGMID"})"),
         "drives[0].disc.mediaId: at most 9 characters on a BD-R"},
        {"atip on a DVD", drive(R"("disc": {"type": "DVD-R", "atip": {}})"),
         "drives[0].disc.atip: only CD-R and CD-RW discs have an ATIP"},
        {"bad ATIP time", drive(R"("disc": {"type": "CD-R", "atip": {"leadIn": "97:61:00"}})"),
         "drives[0].disc.atip.leadIn: must be a time"},
        {"overlapping tracks",
         drive(
             R"("disc": {"type": "CD-ROM", "tracks": [{"length": 100}, {"start": 50, "length": 10}]})"),
         "drives[0].disc.tracks[1].start: LBA 50 overlaps the track before"},
        {"session gap",
         drive(
             R"("disc": {"type": "CD-ROM", "tracks": [{"length": 100}, {"session": 3, "length": 10}]})"),
         "drives[0].disc.tracks[1].session: sessions count up from 1 without gaps"},
        {"blank with tracks",
         drive(R"("disc": {"type": "DVD-R", "status": "blank", "tracks": [{"length": 9}]})"),
         "drives[0].disc.tracks: a blank disc has no recorded tracks"},
        {"pressed disc blank", drive(R"("disc": {"type": "BD-ROM", "status": "blank"})"),
         "drives[0].disc.status: a pressed BD-ROM is always complete"},
        {"override with two actions",
         drive(R"("overrides": [{"match": "51", "sense": "02/04/01", "refuse": true}])"),
         "drives[0].overrides[0]: give exactly one of"},
        {"override bad sense", drive(R"("overrides": [{"match": "51", "sense": "2/4/1"}])"),
         "drives[0].overrides[0].sense: must be sense"},
        {"override bad match", drive(R"("overrides": [{"match": "5G", "refuse": true}])"),
         "drives[0].overrides[0].match: must be hex bytes"},
        {"instant timing with a delay", drive(R"("timing": {"mode": "instant", "spinUpMs": 5})"),
         "drives[0].timing.spinUpMs: only realistic timing has this setting"},
        {"shared saved-settings file",
         R"({"drives": [{"letter": "D", "savedSettingsFile": "state:a.json"},
                        {"letter": "E", "savedSettingsFile": "state:a.json"}]})",
         "drives[1].savedSettingsFile: the same file as drives[0]"},
        {"state file with a folder", drive(R"("savedSettingsFile": "state:../x.json")"),
         "drives[0].savedSettingsFile: \"state:\" must be followed by a plain file name"},
        {"return without leaving", drive(R"("replugAfterMs": 6000)"),
         "drives[0].replugAfterMs: needs unplugAfterMs"},
        {"return before leaving", drive(R"("unplugAfterMs": 6000, "replugAfterMs": 6000)"),
         "drives[0].replugAfterMs: must be later than unplugAfterMs (6000)"},
        {"unplug time out of range", drive(R"("unplugAfterMs": -5)"),
         "drives[0].unplugAfterMs: value -5 is out of range (0 to 86400000)"},
    };
    CTempFolder folder;
    const std::filesystem::path file = folder.Path() / "faulty.json";
    for (const S_ERROR_CASE& test : cases) {
        SCOPED_TRACE(test.name);
        // One file is overwritten for each case, so the loader is tested from disk and its
        // messages must start with this path.
        WriteFile(file, test.text);
        const emu::S_PROFILE_LOAD loaded = emu::LoadProfile(file);
        EXPECT_FALSE(loaded.profile.has_value());
        const std::string prefix = file.string() + ": ";
        // Stops the test when the prefix is absent, as the substr below would throw on a message
        // shorter than the prefix.
        ASSERT_EQ(loaded.error.rfind(prefix, 0), 0u) << loaded.error;
        // Only the start is compared, since some expected texts leave out the rest of the message,
        // such as the list of allowed values.
        EXPECT_EQ(loaded.error.substr(prefix.size(), test.expected.size()), test.expected)
            << loaded.error;
    }
}

TEST(ProfileParse, EmulateArgumentPicksBuiltInOrFile) {
    // An empty argument selects the built-in profile; other text is taken as the path of a file.
    const emu::S_PROFILE_LOAD builtIn = emu::ProfileForArgument("");
    ASSERT_TRUE(builtIn);
    EXPECT_TRUE(*builtIn.profile == emu::BuiltInProfile());
    const emu::S_PROFILE_LOAD file =
        emu::ProfileForArgument((SampleFolder() / "no-drive.json").string());
    ASSERT_TRUE(file) << file.error;
    EXPECT_TRUE(file.profile->drives.empty());
}

TEST(ProfileParse, UnreadableFilesAndBadJson) {
    CTempFolder folder;
    const std::filesystem::path missing = folder.Path() / "missing.json";
    emu::S_PROFILE_LOAD loaded = emu::LoadProfile(missing);
    EXPECT_FALSE(loaded);
    // The text in brackets is the system's own message for a file that does not exist.
    EXPECT_EQ(loaded.error,
              missing.string() + ": cannot read the file (No such file or directory)");

    // A folder exists and can be opened on some systems, so it needs a message of its own rather
    // than a read error.
    loaded = emu::LoadProfile(folder.Path());
    EXPECT_FALSE(loaded);
    EXPECT_NE(loaded.error.find(folder.Path().string() + ": is a folder"), std::string::npos);

    const std::filesystem::path bad = folder.Path() / "bad.json";
    // The comma before the closing brace is the fault. It stands on the third line of the text,
    // which is the line the message has to give.
    WriteFile(bad, "{\n  \"drives\": [\n    { \"letter\": \"D\", }\n  ]\n}\n");
    loaded = emu::LoadProfile(bad);
    EXPECT_FALSE(loaded);
    EXPECT_EQ(loaded.error.rfind(bad.string() + ": not valid JSON: ", 0), 0u) << loaded.error;
    EXPECT_NE(loaded.error.find("line 3"), std::string::npos) << loaded.error;
}

// --- Saved settings ---------------------------------------------------------------------------

class SavedSettingsTest : public CDriveFixture {
protected:
    // Must stay declared before m_file: members are initialised in the order of their declaration,
    // and m_file is built from this folder's path.
    CTempFolder m_folder;
    std::filesystem::path m_file = m_folder.Path() / "drive-D.json";

    // Names the same file on each call. That is what lets a second Start in a test find what the
    // drive of the first one saved.
    emu::S_EMULATED_DRIVE_PROFILE FileProfile() {
        emu::S_EMULATED_DRIVE_PROFILE profile = MakeProfile(emu::ETimingMode::Instant);
        profile.savedSettingsFile = m_file.string();
        return profile;
    }
    // Counts all entries, so a leftover temporary file would be noticed whatever its name. The
    // empty braces make the end iterator.
    std::size_t FilesInFolder() {
        return static_cast<std::size_t>(
            std::distance(std::filesystem::directory_iterator(m_folder.Path()), {}));
    }
};

TEST_F(SavedSettingsTest, SavedSettingsComeBackInTheNextRun) {
    Start(FileProfile());
    EXPECT_FALSE(std::filesystem::exists(m_file));  // nothing saved yet
    // In these pages the third byte is the new value and the fourth says whether to save it. The
    // first page is kept for the next run, the second holds only until then.
    SendPage({0x0C, 0, 1, 1});                      // LED off, saved
    SendPage({0x0A, 0, 1, 0});                      // Peak Power Reducer, not saved
    ASSERT_TRUE(NoData(Drive(), SpeedModeCdb(0xC3)).IsGood());
    EXPECT_TRUE(std::filesystem::exists(m_file));
    // No temporary file left behind: only the file and the lock file beside it.
    EXPECT_EQ(FilesInFolder(), 2u);
    EXPECT_TRUE(std::filesystem::is_regular_file(m_file.string() + ".lock"));
    EXPECT_TRUE(Drive().LastSaveError().empty());

    // Stands for the next run of the program: a new drive from an unchanged profile, so
    // differences from the factory values can only come from the file.
    Start(FileProfile());
    const emu::SettingsBlock block = Settings();
    EXPECT_EQ(block[24], 1);
    // The unsaved change is gone, although a later save wrote the file again in the same run.
    EXPECT_EQ(block[17], 0);
    EXPECT_EQ(block[2], 3);
    EXPECT_EQ(block[20], 1);  // factory value kept
}

TEST_F(SavedSettingsTest, CorruptOrForeignFilesReadAsNothingSaved) {
    Start(FileProfile());
    SendPage({0x0C, 0, 1, 1});
    const std::string good = ReadFile(m_file);
    ASSERT_FALSE(good.empty());

    std::string flipped = good;
    // 13 is the length of the text searched for, up to and including the opening quote of the
    // value. Each byte takes two hex digits, so byte 24 begins 48 digits further on.
    const std::size_t digit = flipped.find("\"settings\": \"") + 13 + 48;  // byte 24
    // Changes 01 into 11, which is still valid hex of the same length. The loader can notice it
    // only by checking the content, not the form.
    flipped[digit] = flipped[digit] == '0' ? '1' : '0';
    // From an empty file through half a file and text that is no JSON to well-formed JSON of
    // another format; the last has a single digit changed.
    const std::vector<std::string> damaged = {
        "", good.substr(0, good.size() / 2), "not json at all", "{\"format\": \"other\"}", flipped};
    for (const std::string& text : damaged) {
        SCOPED_TRACE(text);
        WriteFile(m_file, text);
        Start(FileProfile());
        // The undamaged file would give 1 here, so 0 shows that nothing was taken from the damaged
        // one.
        EXPECT_EQ(Settings()[24], 0);  // factory value
    }
    // The next save replaces the damaged file with a sound one.
    SendPage({0x0B, 0, 0, 1});
    Start(FileProfile());
    // The factory value of this byte is 1, so a 0 can only have come from the newly written file.
    EXPECT_EQ(Settings()[20], 0);
}

TEST_F(SavedSettingsTest, DriveStateBytesComeFromTheProfile) {
    Start(FileProfile());
    // Bytes 23 and 29 are changed here and must not come back from the file. Byte 24, set by the
    // page below, is the counterpart that must.
    Drive().SetSettingsByte(23, 1, true);
    Drive().SetSettingsByte(29, 0, true);
    SendPage({0x0C, 0, 1, 1});
    emu::S_EMULATED_DRIVE_PROFILE profile = FileProfile();
    // Set explicitly so that the profile's value differs from the 1 given to the drive above;
    // otherwise the check could not tell the two sources apart.
    profile.settings[23] = 0;
    Start(profile);
    const emu::SettingsBlock block = Settings();
    EXPECT_EQ(block[23], 0);
    EXPECT_EQ(block[29], 1);
    EXPECT_EQ(block[24], 1);
}

TEST_F(SavedSettingsTest, FailedWriteIsReportedAndKeepsWorking) {
    emu::S_EMULATED_DRIVE_PROFILE profile = FileProfile();
    // A regular file where the path needs a folder makes the write fail for any user. Taking away
    // permissions would not stop a test run as root.
    WriteFile(m_folder.Path() / "not-a-folder", "x");
    profile.savedSettingsFile = (m_folder.Path() / "not-a-folder" / "drive.json").string();
    Start(profile);
    SendPage({0x0C, 0, 1, 1});
    EXPECT_FALSE(Drive().LastSaveError().empty());
    EXPECT_EQ(Settings()[24], 1);
    // A power cycle drops settings that were not saved. This one stays, because the drive treats
    // it as saved even though the file could not be written. The attention condition after
    // power-on is cleared so that it does not answer the next command.
    Drive().PowerCycle();
    Drive().ClearPendingAttention();
    EXPECT_EQ(Settings()[24], 1);  // kept in the drive's memory for this run
}

TEST_F(SavedSettingsTest, OnlyRegularFilesAreRead) {
    const std::filesystem::path fifo = m_folder.Path() / "pipe.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    emu::S_EMULATED_DRIVE_PROFILE profile = FileProfile();
    profile.savedSettingsFile = fifo.string();
    Start(profile);  // would block on the pipe if it were opened
    // The pipe is treated like a file with nothing saved, so the factory value remains and the
    // start still succeeds.
    EXPECT_EQ(Settings()[24], 0);
    EXPECT_FALSE(emu::ReadSavedSettings(m_folder.Path().string()).has_value());
}

TEST_F(SavedSettingsTest, StateFolderIsCreatedOnFirstSave) {
    const char* previous = std::getenv("XDG_STATE_HOME");
    // Copied before setenv, which may make the pointer from getenv invalid. Afterwards the pointer
    // is only compared with null, to tell a variable that was unset from one that was empty. The
    // old state is put back at the end, since the environment is shared by all tests in the
    // process.
    const std::string saved = previous != nullptr ? previous : "";
    // NOLINTNEXTLINE(concurrency-mt-unsafe): the test's one thread reads the environment
    ::setenv("XDG_STATE_HOME", (m_folder.Path() / "state").c_str(), 1);
    emu::S_EMULATED_DRIVE_PROFILE profile = FileProfile();
    // The "state:" form takes a plain file name and places it in the halvern-drive folder below
    // XDG_STATE_HOME, so the variable has to be set before the drive starts.
    profile.savedSettingsFile = "state:drive-D.json";
    Start(profile);
    const std::filesystem::path expected =
        m_folder.Path() / "state" / "halvern-drive" / "drive-D.json";
    EXPECT_EQ(Drive().SavedSettingsPath(), expected.string());
    // Starting a drive only works out the path. Nothing is created until there is something to
    // save, so a run without a save leaves no trace.
    EXPECT_FALSE(std::filesystem::exists(expected.parent_path()));
    SendPage({0x0C, 0, 1, 1});
    EXPECT_TRUE(std::filesystem::exists(expected));
    // Owner rights only, that is mode 0700: no other user may list or enter the folder.
    EXPECT_EQ(
        std::filesystem::status(expected.parent_path()).permissions() & std::filesystem::perms::all,
        std::filesystem::perms::owner_all);
    // NOLINTBEGIN(concurrency-mt-unsafe): the test's one thread reads the environment
    if (previous != nullptr) {
        ::setenv("XDG_STATE_HOME", saved.c_str(), 1);
    } else {
        ::unsetenv("XDG_STATE_HOME");
    }
    // NOLINTEND(concurrency-mt-unsafe)
}

}  // namespace
