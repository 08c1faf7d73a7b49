// SPDX-License-Identifier: GPL-3.0-or-later
// The CD check's buffers of the emulated drive: calibration figures, measurement replies that
// move through a track with counts from the defect map, injected failures, the pace of the
// replies, and the profile keys that describe all of it.
#include <gtest/gtest.h>

#include "EmulatorTestSupport.h"
#include "emulator/DiscMeasurement.h"
#include "emulator/EmulatedDrive.h"
#include "emulator/EmulatorProfile.h"
#include "platform/scsi/BigEndian.h"

namespace {

using namespace emu_test;

// Drives the measurement buffers of the emulated drive with raw commands and checks the replies,
// then checks the profile keys that set them up. Calibration is a write of a request block
// followed by a read of the figures; a measurement is begun by a control write and then polled,
// one sample per read, until it is stopped. The fixture's Load starts a drive with a given disc,
// Begin and Poll wrap the two measurement commands, and the drive keeps the position between
// polls. Time is the fixture's own clock, so the timing checks do not wait.
const platform::Cdb kCalibrationWrite = MakeCdb({0x3B, 0x02, 0xE0, 0, 0, 0, 0, 0, 0x20});
const platform::Cdb kCalibrationRead = MakeCdb({0x3C, 0x02, 0xE0, 0, 0, 0, 0, 0, 0x20});
// The last byte of these commands is the transfer length: 0x20 for the 32-byte blocks written
// here, 0x40 for the 64-byte samples that Poll reads.
const platform::Cdb kControlWrite = MakeCdb({0x3B, 0x02, 0xE6, 0x30, 0, 0, 0, 0, 0x20});
const platform::Cdb kSampleRead = MakeCdb({0x3C, 0x02, 0xE6, 0x30, 0, 0, 0, 0, 0x40});
// Added to addresses sent to the drive. The addresses in sample replies come back without it: a
// begin at 150 is answered with 299, not 299 + 0x6000.
constexpr std::uint32_t kOffset = 0x6000;

// Puts the address in bytes 5 to 8, high byte first, exactly as given. Unlike ControlBlock it does
// not add kOffset, so a caller that means a real disc address has to add it.
std::vector<std::uint8_t> CalibrationBlock(std::uint32_t driveAddress) {
    std::vector<std::uint8_t> block(32, 0);
    block[0] = 'P';
    block[1] = 'T';
    platform::WriteBe32(block, 5, driveAddress);
    block[12] = 1;
    return block;
}

// Action 0 begins a measurement and action 1 ends it. The address is absolute, that is LBA + 150,
// and kOffset is added here, so callers must not add it themselves. Byte 14 is checked by the
// drive: with 0 there the block is refused with 05/26/00.
std::vector<std::uint8_t> ControlBlock(std::uint8_t action, std::uint32_t absolute) {
    std::vector<std::uint8_t> block(32, 0);
    block[0] = 0xFF;
    block[1] = 0x02;
    block[2] = action;
    platform::WriteBe32(block, 3, absolute + kOffset);
    block[14] = 0x26;
    return block;
}

// One decoded reply. The outcome is the first member because Poll fills it by brace
// initialisation; the numbers stay 0 when the read failed, so look at the outcome before trusting
// a 0.
struct S_SAMPLE {
    std::string outcome;
    std::uint32_t address = 0;
    std::uint16_t primary = 0;
    std::uint16_t secondary = 0;
    std::uint32_t position = 0;
    std::uint16_t metricX = 0;
    std::uint16_t metricY = 0;
};

class MeasurementTest : public CDriveFixture {
protected:
    // Moves the clock past the spin-up time after the start, so that the commands of a test do not
    // meet a drive that is still getting ready. A test may call it again to go on with another
    // disc.
    void Load(const emu::S_EMULATED_DISC& disc,
              emu::ETimingMode timing = emu::ETimingMode::Instant) {
        emu::S_EMULATED_DRIVE_PROFILE profile = MakeProfile(timing);
        profile.disc = disc;
        Start(profile);
        m_clock.Advance(platform::Milliseconds{profile.timing.spinUpMs});
    }
    // Hands the outcome back instead of asserting on it, because some tests expect the begin to be
    // refused.
    platform::ScsiOutcome Begin(std::uint32_t absolute) {
        return Out(Drive(), kControlWrite, ControlBlock(0, absolute));
    }
    // Each good call moves the measurement on, so two polls in a row give different samples until
    // the track's end. The fields are big-endian, and metricY at byte 60 lies before metricX at
    // byte 62.
    S_SAMPLE Poll() {
        const S_REPLY reply = In(Drive(), kSampleRead, 64);
        S_SAMPLE sample{SenseText(reply.outcome)};
        if (reply.Good()) {
            sample.address = Be32(reply.data, 18);
            sample.primary = Be16(reply.data, 4);
            sample.secondary = Be16(reply.data, 14);
            sample.position = Be32(reply.data, 22);
            sample.metricY = Be16(reply.data, 60);
            sample.metricX = Be16(reply.data, 62);
        }
        return sample;
    }
};

TEST_F(MeasurementTest, CalibrationReplyCarriesTheFiguresOfTheDiscsGeometry) {
    emu::S_EMULATED_DISC disc = emu::MakeAudioCd({3000});
    Load(disc);
    EXPECT_EQ(SenseText(In(Drive(), kCalibrationRead, 32).outcome), "05/2C/00");  // not asked
    std::vector<std::uint8_t> bad = CalibrationBlock(0x1234);
    // Spoils the first signature byte only, so the refusal can be put down to the signature check.
    bad[0] = 'Q';
    EXPECT_EQ(SenseText(Out(Drive(), kCalibrationWrite, bad)), "05/26/00");

    // The disc has 3000 sectors, so its last LBA is 2999; 150 turns that into an absolute address,
    // and kOffset has to be added by hand for this block.
    ASSERT_TRUE(Out(Drive(), kCalibrationWrite, CalibrationBlock(2999 + 150 + kOffset)).IsGood());
    const S_REPLY reply = In(Drive(), kCalibrationRead, 32);
    ASSERT_TRUE(reply.Good());
    // 1.2 x 16384 is 19660.8 and 1.4 x 8192 is 11468.8; both are rounded to the nearest whole
    // number.
    EXPECT_EQ(Be32(reply.data, 3), 19661u);  // 1.2 x 16384
    EXPECT_EQ(Be32(reply.data, 7), 11469u);  // 1.4 x 8192
    // What a check computes from them is the usual disc's coefficient, within rounding.
    const double area = emu::MeasuredAreaPerSector(disc.measurement);
    // The area is worked out from the rounded figures, which gives about 7476.70. The unrounded
    // 1.2 and 1.4 would give 7476.495, hence the tolerance of 0.5 in the next check.
    EXPECT_DOUBLE_EQ(area, (19661 / 16384.0) * (11469 / 8192.0) / 75 / 3.1415926535 * 1048576);
    EXPECT_NEAR(area, 7476.495202, 0.5);

    disc.measurement.calibrationFails = true;
    Load(disc);
    // The write is still accepted; the failure shows only when the figures are read. The DVD below
    // is turned down at the same point, with a different sense.
    ASSERT_TRUE(Out(Drive(), kCalibrationWrite, CalibrationBlock(0x1234)).IsGood());
    EXPECT_EQ(SenseText(In(Drive(), kCalibrationRead, 32).outcome), "04/09/02");

    Load(emu::MakeDisc(emu::EMediaKind::DvdR));
    ASSERT_TRUE(Out(Drive(), kCalibrationWrite, CalibrationBlock(0x1234)).IsGood());
    EXPECT_EQ(SenseText(In(Drive(), kCalibrationRead, 32).outcome), "05/30/02");
}

TEST_F(MeasurementTest, RepliesMoveThroughTheTrackUntilItsEnd) {
    // With 150 added, the tracks cover the absolute addresses 150 to 1149, 1150 to 1649 and 1650
    // to 2049. The numbers below follow from these borders.
    emu::S_EMULATED_DISC disc = emu::MakeAudioCd({1000, 500, 400});
    disc.tracks[2].control = emu::kControlDataTrack;
    Load(disc);
    EXPECT_EQ(Poll().outcome, "05/2C/00");  // nothing begun
    ASSERT_TRUE(Begin(150).IsGood());
    EXPECT_TRUE(Drive().IsMeasuring());
    std::vector<std::uint32_t> addresses;
    // Six full replies reach 1049. The seventh has only 100 sectors left and is cut off at 1149,
    // and the eighth shows that polling on does not run into the next track.
    for (int i = 0; i < 8; ++i) {
        const S_SAMPLE sample = Poll();
        ASSERT_EQ(sample.outcome, "good");
        addresses.push_back(sample.address);
    }
    // 150 sectors a reply; the last reports the track's last address, and so does any poll
    // after it.
    EXPECT_EQ(addresses, (std::vector<std::uint32_t>{299, 449, 599, 749, 899, 1049, 1149, 1149}));
    ASSERT_TRUE(Out(Drive(), kControlWrite, ControlBlock(1, 1149)).IsGood());
    EXPECT_FALSE(Drive().IsMeasuring());
    EXPECT_EQ(Poll().outcome, "05/2C/00");

    // A begin inside the second track stays within it.
    ASSERT_TRUE(Begin(1150 + 400).IsGood());
    EXPECT_EQ(Poll().address, 1150 + 400 + 99);
    EXPECT_EQ(Poll().address, 1649u);

    EXPECT_EQ(SenseText(Begin(1650 + 10)), "05/30/02");   // the data track
    // 1900 sectors end at LBA 1899, so absolute 2050 is the first address past the last track.
    EXPECT_EQ(SenseText(Begin(1900 + 150)), "05/21/00");  // beyond the disc
    std::vector<std::uint8_t> bad = ControlBlock(0, 150);
    bad[14] = 0;
    EXPECT_EQ(SenseText(Out(Drive(), kControlWrite, bad)), "05/26/00");

    // Opening the tray, or the end of the inspection state, stops the measurement.
    ASSERT_TRUE(Begin(150).IsGood());
    // After this page and after the eject, the next poll answers as if nothing had been begun. The
    // measurement has to be begun again in between, or the second check would prove nothing.
    ASSERT_TRUE(Out(Drive(), kQueryWrite, Page({0x91, 0x60, 2})).IsGood());
    EXPECT_EQ(Poll().outcome, "05/2C/00");
    ASSERT_TRUE(Begin(150).IsGood());
    ASSERT_TRUE(NoData(Drive(), kEject).IsGood());
    EXPECT_EQ(Poll().outcome, "05/2C/00");
}

TEST_F(MeasurementTest, DefectsGiveTheirValuesToTheRepliesThatCoverThem) {
    emu::S_EMULATED_DISC disc = emu::MakeAudioCd({20000});
    // A begin at address n therefore covers n to n + 99, which makes it easy to see which defects
    // a reply meets.
    disc.measurement.sectorsPerReply = 100;
    disc.measurement.defects.push_back(emu::DefectAtLba(1020, 1030, 2));  // abs 1170..1180
    // Covers absolute 1180 to 1250, so it shares address 1180 with the defect before it.
    emu::S_MEASUREMENT_DEFECT blind = emu::DefectAtLba(1030, 1100, 1);
    blind.position = false;
    disc.measurement.defects.push_back(blind);
    // A single sector at absolute 2150. The value 0xFFFF stands for a metric the drive does not
    // report.
    emu::S_MEASUREMENT_DEFECT noMetrics = emu::DefectAtLba(2000, 2000, 0);
    noMetrics.metricX = 0xFFFF;
    noMetrics.metricY = 0xFFFF;
    disc.measurement.defects.push_back(noMetrics);
    const double area = emu::MeasuredAreaPerSector(disc.measurement);
    // The same radius turned into an address, so the test can place replies around a defect that
    // is given by radius. Both ends of that defect are 26.0, which makes it very narrow.
    const std::uint32_t heavyAt = emu::AddressAtRadius(area, 26.0);
    disc.measurement.defects.push_back(emu::DefectAtRadius(26.0, 26.0, 3));
    Load(disc);

    // Begins afresh at each address without ending the measurement before it; the new begin takes
    // its place.
    auto at = [&](std::uint32_t absolute) {
        EXPECT_TRUE(Begin(absolute).IsGood());
        return Poll();
    };
    const S_SAMPLE clean = at(150);
    EXPECT_EQ(clean.secondary, 0);
    EXPECT_LE(clean.primary, 25);
    EXPECT_LT(clean.metricX, 1140);
    EXPECT_EQ(clean.position, 249u - 150u);  // the LBA of the reported address

    const S_SAMPLE medium = at(1100);  // covers 1100..1199: both defects
    EXPECT_EQ(medium.secondary, 6);
    EXPECT_EQ(medium.primary, 40);
    // One defect without a position is enough to blank the position of the whole reply, even
    // though other defects and clean sectors are in it too.
    EXPECT_EQ(medium.position, 0xFFFFFFFFu);
    const S_SAMPLE missing = at(2100);
    EXPECT_EQ(missing.metricX, 0xFFFF);
    EXPECT_EQ(missing.metricY, 0xFFFF);
    // This reply runs from 50 sectors before the defect to 49 after its start and so includes it.
    // The next one starts a single sector later than the defect and is clean again.
    EXPECT_EQ(at(heavyAt - 50).secondary, 24);
    EXPECT_EQ(at(heavyAt + 1).secondary, 0);
}

TEST_F(MeasurementTest, FailuresFailTheirNumberOfTimesWithoutMovingOn) {
    emu::S_EMULATED_DISC disc = emu::MakeAudioCd({3000});
    // The fields are LBA, number of failures and sense. Absolute 550 lies in the third reply, 450
    // to 599, so the first two polls pass.
    disc.measurement.failures.push_back({400, 2, {0x03, 0x11, 0x00}});  // abs 550
    Load(disc);
    ASSERT_TRUE(Begin(150).IsGood());
    EXPECT_EQ(Poll().address, 299u);
    EXPECT_EQ(Poll().address, 449u);
    EXPECT_EQ(Poll().outcome, "03/11/00");
    // The position stays at the start of the failed reply, so a repeated poll tries the same
    // sectors again.
    EXPECT_EQ(Drive().MeasuringAddress(), 450u);
    EXPECT_EQ(Poll().outcome, "03/11/00");
    EXPECT_EQ(Poll().address, 599u);  // spent

    // A reloaded disc fails again.
    Drive().InsertDisc(disc);
    // Inserting a disc leaves an attention condition behind, which would otherwise be reported in
    // place of the answer to the next command.
    Drive().ClearPendingAttention();
    ASSERT_TRUE(Begin(500).IsGood());
    EXPECT_EQ(Poll().outcome, "03/11/00");
}

TEST_F(MeasurementTest, EachReplyTakesItsTimeWithRealisticTiming) {
    Load(emu::MakeAudioCd({3000}), emu::ETimingMode::Realistic);
    Drive().ClearPendingAttention();
    ASSERT_TRUE(Begin(150).IsGood());
    // Taken after the begin, so that only the five polls are counted, at the default of 20 ms
    // each.
    const auto before = m_clock.Now();
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(Poll().outcome, "good");
    }
    EXPECT_EQ(m_clock.Now() - before, platform::Milliseconds{5 * 20});

    Load(emu::MakeAudioCd({3000}), emu::ETimingMode::Instant);
    ASSERT_TRUE(Begin(150).IsGood());
    const auto instant = m_clock.Now();
    ASSERT_EQ(Poll().outcome, "good");
    EXPECT_EQ(m_clock.Now(), instant);
}

// --- Profile keys -------------------------------------------------------------------------------

emu::S_PROFILE_LOAD Parse(const std::string& disc, const std::string& timing = "") {
    const std::string text = R"({"drives": [{"letter": "D", )" +
                             (timing.empty() ? "" : R"("timing": )" + timing + ", ") +
                             R"("disc": )" + disc + "}]}";
    return emu::ParseProfile(text, "test.json", ".");
}

TEST(MeasurementProfile, ReadsFiguresDefectsFailuresAndPace) {
    // Numbers appear both as JSON numbers and as strings, decimal or hexadecimal, since the loader
    // takes either form.
    const emu::S_PROFILE_LOAD loaded = Parse(
        R"({"type": "CD-ROM", "tracks": [{"length": 30000}],
            "measurement": {"f1": 1.5, "f2": "1.12", "sectorsPerReply": 75,
              "calibrationFails": true,
              "defects": [
                {"radius": [30.5, "30.62"], "level": "C"},
                {"lba": [100, 200], "primaryCount": 30, "metricX": 1200, "metricY": "0x32",
                 "position": false},
                {"lba": ["0x10", 20], "metrics": false}],
              "failures": [{"lba": 5000, "times": 3, "sense": "03/02/00"}, {"lba": 7}]}})",
        R"({"mode": "realistic", "measureReplyMs": 5})");
    ASSERT_TRUE(loaded) << loaded.error;
    const emu::S_EMULATED_DRIVE_PROFILE& drive = loaded.profile->drives[0];
    EXPECT_EQ(drive.timing.measureReplyMs, 5u);
    const emu::S_DISC_MEASUREMENT& m = drive.disc->measurement;
    EXPECT_EQ(m.f1, 1.5);
    EXPECT_EQ(m.f2, 1.12);
    EXPECT_EQ(m.sectorsPerReply, 75u);
    EXPECT_TRUE(m.calibrationFails);
    ASSERT_EQ(m.defects.size(), 3u);
    // Levels are letters in a file and numbers from 0 in the code, so "C" is 2.
    EXPECT_EQ(m.defects[0], emu::DefectAtRadius(30.5, 30.62, 2));
    // An entry without a level starts from level 0, and the keys it gives replace single values on
    // top of that.
    emu::S_MEASUREMENT_DEFECT second = emu::DefectAtLba(100, 200, 0);
    second.primaryCount = 30;
    second.metricX = 1200;
    second.metricY = 0x32;
    second.position = false;
    EXPECT_EQ(m.defects[1], second);
    emu::S_MEASUREMENT_DEFECT third = emu::DefectAtLba(16, 20, 0);
    third.metricX = 0xFFFF;
    third.metricY = 0xFFFF;
    EXPECT_EQ(m.defects[2], third);
    ASSERT_EQ(m.failures.size(), 2u);
    EXPECT_EQ(m.failures[0], (emu::S_MEASUREMENT_FAILURE{5000, 3, {0x03, 0x02, 0x00}}));
    // Shows the defaults: without "times" the count is stored as -1, and without "sense" the
    // failure is 03/11/00.
    EXPECT_EQ(m.failures[1], (emu::S_MEASUREMENT_FAILURE{7, -1, {0x03, 0x11, 0x00}}));

    // Without the key a CD gets the usual disc's measurement.
    const emu::S_PROFILE_LOAD plain = Parse(R"({"type": "CD-ROM", "tracks": [{"length": 9}]})");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain.profile->drives[0].disc->measurement, emu::S_DISC_MEASUREMENT{});
}

TEST(MeasurementProfile, FaultyMeasurementsNameTheKey) {
    struct S_CASE {
        std::string disc;
        std::string timing;
        std::string expected;
    };
    // Leaves the disc object open on purpose. Each case adds the value of "measurement" and one
    // more brace to close the disc.
    const std::string cd = R"({"type": "CD-ROM", "tracks": [{"length": 9}], "measurement": )";
    const std::vector<S_CASE> cases = {
        {R"({"type": "DVD-R", "measurement": {}})", "",
         "drives[0].disc.measurement: only CDs are measured"},
        {cd + R"({"f3": 1}})", "", "drives[0].disc.measurement.f3: unknown key"},
        {cd + R"({"f1": 0}})", "", "drives[0].disc.measurement.f1: must be a number from"},
        {cd + R"({"f2": "fast"}})", "", "drives[0].disc.measurement.f2: must be a number from"},
        {cd + R"({"sectorsPerReply": 0}})", "",
         "drives[0].disc.measurement.sectorsPerReply: value 0 is out of range"},
        {cd + R"({"defects": [{"radius": [30, 31], "lba": [1, 2]}]}})", "",
         "drives[0].disc.measurement.defects[0]: give exactly one of \"radius\" or \"lba\""},
        {cd + R"({"defects": [{"radius": [31, 30]}]}})", "",
         "drives[0].disc.measurement.defects[0].radius: the first radius is above the second"},
        {cd + R"({"defects": [{"lba": [5]}]}})", "",
         "drives[0].disc.measurement.defects[0].lba: must be a pair"},
        {cd + R"({"defects": [{"lba": [1, 2], "level": "E"}]}})", "",
         "drives[0].disc.measurement.defects[0].level: must be one of"},
        {cd + R"({"defects": [{"lba": [1, 2], "metrics": false, "metricX": 5}]}})", "",
         "drives[0].disc.measurement.defects[0].metrics: false takes the metrics away"},
        {cd + R"({"failures": [{"times": 3}]}})", "",
         "drives[0].disc.measurement.failures[0].lba: missing"},
        {cd + R"({"failures": [{"lba": 1, "sense": "3/11/0"}]}})", "",
         "drives[0].disc.measurement.failures[0].sense: must be sense"},
        {cd + "{}}", R"({"mode": "instant", "measureReplyMs": 5})",
         "drives[0].timing.measureReplyMs: only realistic timing has this setting"},
    };
    for (const S_CASE& c : cases) {
        SCOPED_TRACE(c.expected);
        const emu::S_PROFILE_LOAD loaded = Parse(c.disc, c.timing);
        ASSERT_FALSE(loaded);
        const std::string prefix = "test.json: ";
        // Must stop the test on a mismatch: with a message shorter than the prefix, the substr
        // below would throw.
        ASSERT_EQ(loaded.error.rfind(prefix, 0), 0u) << loaded.error;
        EXPECT_EQ(loaded.error.substr(prefix.size(), c.expected.size()), c.expected)
            << loaded.error;
    }
}

TEST(MeasurementProfile, BuiltInAudioCdHasScratchesOfEveryLevel) {
    const emu::S_EMULATOR_PROFILE builtIn = emu::BuiltInProfile();
    const emu::S_DISC_MEASUREMENT& m = builtIn.drives[0].disc->measurement;
    bool light = false;
    bool medium = false;
    bool heavy = false;
    for (const emu::S_MEASUREMENT_DEFECT& defect : m.defects) {
        // The limits sort the defects: no secondary count but a primary count above 25 is light, 1
        // to 15 is medium, and more than 15, or a metricX above 1140, is heavy. An unset metricX
        // counts as 0.
        light = light || (defect.primaryCount > 25 && defect.secondaryCount == 0);
        medium = medium || (defect.secondaryCount >= 1 && defect.secondaryCount <= 15);
        heavy = heavy || defect.secondaryCount > 15 || defect.metricX.value_or(0) > 1140;
        // The 1e-9 allows for rounding, as most decimal radii have no exact binary form and a
        // width of 0.1 may come out slightly smaller.
        EXPECT_GE(defect.toRadius - defect.fromRadius, 0.1 - 1e-9);  // a Quick check finds it
    }
    EXPECT_TRUE(light && medium && heavy);
}

}  // namespace
