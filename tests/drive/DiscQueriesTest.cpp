// SPDX-License-Identifier: GPL-3.0-or-later
#include "drive/DiscQueries.h"

#include <gtest/gtest.h>

#include <cstring>

#include "drive/ScsiDevice.h"
#include "platform/clock/Clock.h"
#include "resources/strings/StringIds.h"
#include "resources/strings/StringTable.h"
#include "tests/support/ScriptedBackend.h"

namespace {

using testing_support::CScopedScriptedBackend;

// Runs the disc queries on a drive whose replies are scripted: a test registers a reply or failure
// for the first bytes of a command, calls a query, then checks its result and often the commands
// sent. Blocks are zero except for the bytes a test names, so an expected value can be traced to
// its offsets. Waiting goes through a manual clock, which lets a test count the milliseconds
// without spending them. Tests that run through a table drop the scripted replies before each
// case, so that an earlier answer can't decide a later one.
std::vector<std::uint8_t> Bytes(std::size_t size,
                                std::initializer_list<std::pair<int, std::uint8_t>> values) {
    std::vector<std::uint8_t> block(size, 0);
    for (auto [offset, value] : values) block[offset] = value;
    return block;
}

class DiscQueriesTest : public ::testing::Test {
protected:
    // A failed open is fatal here, so the test body is skipped instead of running on a closed
    // device.
    void SetUp() override { ASSERT_TRUE(OpenDrive(device, 'D')); }
    void TearDown() override { CloseDrive(device); }

    // The 0xE1 exchange answers with this medium code.
    void SetDiscType(std::uint16_t code) {
        // The code is split over two bytes that are not neighbours: 0x0196 puts 0x96 at offset 6
        // and 0x01 at offset 10. The cast of the unshifted code keeps just its low byte.
        m_backend->Reply({0x3C, 0x02, 0xE1},
                         Bytes(32, {{6, static_cast<std::uint8_t>(code)},
                                    {10, static_cast<std::uint8_t>(code >> 8)}}));
    }
    // Byte 2 carries the status under test; the ones describe a plain disc with one session and
    // one track.
    void SetDiscStatus(std::uint8_t status) {
        m_backend->Reply({0x51}, Bytes(34, {{2, status}, {3, 1}, {4, 1}, {6, 1}}));
    }

    // The order of these members matters: the scoped clock refers to the manual one, so it must be
    // built after it and is destroyed before it.
    platform::CManualClock m_clock;
    platform::CScopedClock m_scopedClock{m_clock};
    CScopedScriptedBackend m_backend;
    ScsiDevice device;  // after the backend it is opened on
};

TEST_F(DiscQueriesTest, WaitsWhileBecomingReady) {
    // Sense 2/04/01 means the drive is becoming ready. It is given three times, so the fourth
    // command is the first to succeed: four commands with a sleep of 1000 ms after each failure,
    // 3000 ms in all.
    m_backend->Fail({0x51}, 2, 0x04, 0x01, 3);
    EXPECT_TRUE(WaitForDiscReady(device));
    EXPECT_EQ(m_backend->sent.size(), 4u);
    EXPECT_EQ(m_clock.SleptMs(), 3000);
}

TEST_F(DiscQueriesTest, NoMediumGivesNoDiscWithoutTheTypeQuery) {
    // Sense 2/3A means no medium is present. Waiting can't help, so the query gives up at once and
    // the clock stays at 0.
    m_backend->Fail({0x51}, 2, 0x3A, 0x01);
    EXPECT_FALSE(WaitForDiscReady(device));
    // Forgets the command of the wait above, so the list below holds only what the type query
    // sends.
    m_backend->sent.clear();
    EXPECT_EQ(GetDiscTypeCode(device), kDiscTypeNone);
    EXPECT_EQ(m_backend->Opcodes(), (std::vector<std::uint8_t>{0x51}));
    EXPECT_EQ(m_clock.SleptMs(), 0);
}

TEST_F(DiscQueriesTest, DiscTypeCodeFromBytesSixAndTen) {
    SetDiscType(0x0196);
    EXPECT_EQ(GetDiscTypeCode(device), 0x0196);
    // Three commands make one type query: the 0x51 readiness check, then 3B to send the request
    // and 3C to fetch the answer. The request is therefore at index 1, and its length byte 0x20
    // matches the 32 bytes sent.
    ASSERT_EQ(m_backend->sent.size(), 3u);
    EXPECT_EQ(m_backend->sent[1].cdb, MakeCdb({0x3B, 0x02, 0xE1, 0, 0, 0, 0, 0, 0x20}));
    EXPECT_EQ(m_backend->sent[1].dataOut[0], 0x91);
    EXPECT_EQ(m_backend->sent[1].dataOut[1], 0x40);
    EXPECT_EQ(m_backend->sent[1].dataOut.size(), 32u);
}

TEST_F(DiscQueriesTest, CountersAreBigEndianFields) {
    // Each counter takes four bytes, highest first. Byte 3 is the lowest of the first one, giving
    // 5; byte 5 is worth 65536 in the second; 0x46 and 0x50 end the third, 0x4650 = 18000.
    m_backend->Reply({0x3C, 0x02, 0xF5}, Bytes(32, {{3, 5}, {5, 1}, {10, 0x46}, {11, 0x50}}));
    AmbrisaCounters counters;
    EXPECT_TRUE(ReadAmbrisaCounters(device, counters));
    EXPECT_EQ(counters.errorSectorCount, 5u);
    EXPECT_EQ(counters.transferredSectorCount, 65536u);
    EXPECT_EQ(counters.lastSectorAddress, 18000u);
    ClearAmbrisaCounters(device);
    EXPECT_EQ(m_backend->sent.back().cdb, MakeCdb({0x3B, 0x02, 0xF5}));
    EXPECT_EQ(m_backend->sent.back().length, 0u);
}

TEST_F(DiscQueriesTest, SessionAndTrackCounts) {
    // The high byte of the session count is far from its low byte: 1 at offset 9 and 2 at offset 4
    // make 0x0102. The track count has its low byte at offset 6, here 0x0C = 12, and its high byte
    // at offset 11.
    m_backend->Reply({0x51}, Bytes(34, {{3, 1}, {4, 2}, {9, 1}, {6, 0x0C}, {11, 0}}));
    EXPECT_EQ(GetSessionCount(device), 0x0102);
    EXPECT_EQ(GetTrackCount(device), 12);
    m_backend->replies.clear();
    m_backend->Reply({0x51}, Bytes(34, {{3, 1}, {6, 1}}));
    EXPECT_EQ(GetTrackCount(device), 1);
    m_backend->replies.clear();
    // With a read error both counts fall to 0, but the status becomes -1, because 0 is a real
    // status: a blank disc.
    m_backend->Fail({0x51}, 3, 0x11, 0);
    EXPECT_EQ(GetTrackCount(device), 0);
    EXPECT_EQ(GetSessionCount(device), 0);
    EXPECT_EQ(GetDiscStatus(device), -1);
}

TEST_F(DiscQueriesTest, DiscTypeNames) {
    // 0x96 and 0x9A differ only in their number of layers and must not share an id. 0x22 is not a
    // known code and gets the id of the unknown disc.
    EXPECT_EQ(DiscTypeNameId(0x96), 197u);
    EXPECT_EQ(DiscTypeNameId(0x9A), 196u);
    EXPECT_EQ(DiscTypeNameId(0x0196), 197u);
    EXPECT_EQ(DiscTypeNameId(0x46), 184u);
    EXPECT_EQ(DiscTypeNameId(0x22), 202u);
    EXPECT_EQ(DiscTypeName(0x0096), "BD-RE Dual");
}

// One disc as the drive would describe it, and the text expected for it. The last field tells
// whether the answer may depend on the disc status at all, which the test checks by looking for
// the 0x51 command.
struct StatusCase {
    const char* name;
    std::uint16_t code;
    std::uint8_t discStatus;
    bool writeProtected;
    bool featureCurrent;
    std::uint16_t profile;
    std::uint32_t expected;
    bool asksDiscStatus;
};

TEST_F(DiscQueriesTest, DiscStatusTexts) {
    // Pressed discs, DVD-RAM and protected discs are decided without the disc status. For the
    // others 0 is blank, 1 is writable and 3 can't be written. Status 2 depends on the medium:
    // DVD+RW and BD-RE stay writable, CD-RW does if the restricted overwrite feature is current,
    // DVD-RW if its profile is 0x13, and the rest count as finalized.
    const StatusCase cases[] = {
        {"pressed DVD", 0x40, 2, false, false, 0, IDS_DISC_READ_ONLY, false},
        {"DVD-RAM", 0x70, 2, false, false, 0, IDS_DISC_WRITABLE, false},
        {"protected DVD-RAM", 0x70, 2, true, false, 0, IDS_DISC_CANNOT_WRITE, false},
        {"finalized CD-RW restricted", 0x10, 2, false, true, 0, IDS_DISC_WRITABLE, true},
        {"finalized CD-RW", 0x10, 2, false, false, 0, IDS_DISC_FINALIZED, true},
        {"finalized DVD-RW RO profile", 0x50, 2, false, false, 0x13, IDS_DISC_WRITABLE, true},
        {"finalized DVD-RW", 0x50, 2, false, false, 0x14, IDS_DISC_FINALIZED, true},
        {"finalized DVD+RW", 0x51, 2, false, false, 0, IDS_DISC_WRITABLE, true},
        {"finalized BD-RE", 0x90, 2, false, false, 0, IDS_DISC_WRITABLE, true},
        {"finalized BD-R", 0xA0, 2, false, false, 0, IDS_DISC_FINALIZED, true},
        {"protected BD-R", 0xA0, 2, true, false, 0, IDS_DISC_CANNOT_WRITE, false},
        {"blank CD-R", 0x20, 0, false, false, 0, IDS_DISC_BLANK, true},
        {"incomplete DVD-R", 0x60, 1, false, false, 0, IDS_DISC_WRITABLE, true},
        {"other status", 0x61, 3, false, false, 0, IDS_DISC_CANNOT_WRITE, true},
        {"high byte set", 0x0196, 2, false, false, 0, IDS_DISC_WRITABLE, true},
    };
    for (const StatusCase& c : cases) {
        m_backend->replies.clear();
        m_backend->sent.clear();
        SetDiscStatus(c.discStatus);
        m_backend->Reply({0xAD}, Bytes(8, {{4, static_cast<std::uint8_t>(c.writeProtected)}}));
        // Two replies serve the 0x46 command. The one for feature 0x26 has its current flag in bit
        // 0 of byte 10; the general one has the low byte of the current profile in byte 7.
        m_backend->Reply({0x46, 0x00, 0x00, 0x26},
                         Bytes(12, {{10, c.featureCurrent ? 0x01 : 0x00}}));
        m_backend->Reply({0x46}, Bytes(256, {{7, static_cast<std::uint8_t>(c.profile)}}));
        EXPECT_EQ(DiscStatusTextId(device, c.code), c.expected) << c.name;
        const auto opcodes = m_backend->Opcodes();
        // A row marked true needs exactly one 0x51 command, so asking twice fails it as well.
        EXPECT_EQ(std::count(opcodes.begin(), opcodes.end(), 0x51) == 1, c.asksDiscStatus)
            << c.name;
    }
    m_backend->replies.clear();
    // A CD-R whose status can't be read is reported as not writable, not as blank.
    m_backend->Fail({0x51}, 2, 0x3A, 0);
    EXPECT_EQ(DiscStatusTextId(device, 0x20), IDS_DISC_CANNOT_WRITE);
}

TEST_F(DiscQueriesTest, BdWriteProtectionUsesMediaTypeOne) {
    // The results don't matter here, only the commands: byte 1 must be 1 for the BD code 0xA6 and
    // 0 for the DVD code 0x50. Format 0xC0 asks for the write protection status, with room for 8
    // bytes.
    IsDiscWriteProtected(device, 0xA6);
    IsDiscWriteProtected(device, 0x50);
    EXPECT_EQ(m_backend->sent[0].cdb, MakeCdb({0xAD, 1, 0, 0, 0, 0, 0, 0xC0, 0, 8}));
    EXPECT_EQ(m_backend->sent[1].cdb[1], 0);
}

// Copies by the length of the string, so zeros inside it are kept. The text must fit behind the
// offset, as nothing checks it; the longest use ends at 601 + 40 = 641 of 768.
std::vector<std::uint8_t> WithText(std::size_t size, std::size_t offset, const std::string& text) {
    std::vector<std::uint8_t> block(size, 0);
    std::memcpy(block.data() + offset, text.data(), text.size());
    return block;
}

TEST_F(DiscQueriesTest, MediaIdentifiers) {
    struct Case {
        const char* name;
        std::uint16_t code;
        std::vector<std::uint8_t> cdbPrefix;
        std::vector<std::uint8_t> reply;
        std::string expected;
    };
    // A DVD-R identifier has 12 characters from two groups of six, starting at offsets 21 and 29;
    // the two bytes between the groups are skipped, so 'G' at 29 directly follows 'F' at 26.
    std::vector<std::uint8_t> dvdR(256, 0);
    std::memcpy(dvdR.data() + 21, "ABCDEF", 6);
    std::vector<std::uint8_t> dvdRMixed = dvdR;
    dvdRMixed[29] = 'G';
    dvdRMixed[31] = 'H';
    // Zeros are shown by their place. For DVD-R, one between characters becomes '_', those after
    // the last character become spaces, and a block of zeros gives a single '_' and 11 spaces.
    // DVD+R and BD-R also turn the inner zero into '_', which is why their strings are built with
    // an explicit length. DVD-RAM and BD-RE text ends at a carriage return and is cut at 32
    // characters, so 40 letters come back as 32.
    const Case cases[] = {
        {"pressed", 0x0080, {}, {}, "-----"},
        {"CD-R ATIP",
         0x0020,
         {0x43},
         Bytes(2048, {{8, 97}, {9, 26}, {10, 66}, {12, 79}, {13, 59}, {14, 74}}),
         "97:26:66 - 79:59:74"},
        {"DVD-R letters", 0x0060, {0xAD, 0, 0, 0, 0, 0, 0, 0x0E}, dvdR, "ABCDEF      "},
        {"DVD-R inner zero", 0x0060, {0xAD, 0, 0, 0, 0, 0, 0, 0x0E}, dvdRMixed, "ABCDEFG_H   "},
        {"DVD-R all zero", 0x0068, {0xAD}, Bytes(256, {}), "_           "},
        {"DVD+R",
         0x0061,
         {0xAD, 0, 0, 0, 0, 0, 0, 0x00},
         WithText(256, 23, std::string("DISCMAKR\0R2", 11)),
         "DISCMAKR_R2"},
        {"BD-R",
         0x00A0,
         {0xAD, 1, 0, 0, 0, 0, 0, 0, 0x01, 0x00},
         WithText(256, 104, std::string("MEDIAX\0IM", 9)),
         "MEDIAX_IM"},
        {"DVD-RAM",
         0x0070,
         {0xAD, 0, 0, 0, 0, 0, 0, 0, 0x03, 0x00},
         WithText(768, 601, "RAMDISC01\rtrailing"),
         "RAMDISC01"},
        {"high byte BD",
         0x0196,
         {0xAD, 0, 0, 0, 0, 0, 0, 0, 0x03, 0x00},
         WithText(768, 601, std::string(40, 'Q')),
         std::string(32, 'Q')},
    };
    for (const Case& c : cases) {
        m_backend->replies.clear();
        m_backend->sent.clear();
        // The formatter is given no code: it asks the drive for the medium itself and picks the
        // command from the answer.
        SetDiscType(c.code);
        // A pressed disc has no identifier to read, so its row scripts no second reply and expects
        // dashes.
        if (!c.cdbPrefix.empty())
            m_backend->Reply(c.cdbPrefix, c.reply);
        EXPECT_EQ(FormatMediaIdentifier(device), c.expected) << c.name;
    }
}

TEST_F(DiscQueriesTest, SpeedLimitStateIsSettingsByte23) {
    // The state is passed on as the drive stores it: 2 stays 2 and is not reduced to on or off.
    m_backend->Reply({0x3C, 0x01, 0xF4}, Bytes(256, {{23, 2}}));
    EXPECT_EQ(GetSpeedLimitState(device), 2);
}

// The name of every medium code in both languages: pairs that differ in one sign or one layer
// count (DVD-R / DVD+R, BD-RE dual / triple) each keep their own name.
TEST(DiscTypeNameTest, EveryCodeHasItsNameInBothLanguages) {
    struct Case {
        std::uint16_t code;
        std::string_view english;
        std::string_view japanese;
    };
    const Case cases[] = {
        {0x00, "CD-ROM", "CD-ROM"},
        {0x10, "CD-RW", "CD-RW"},
        {0x20, "CD-R", "CD-R"},
        {0x40, "DVD-ROM Single", "DVD-ROM 1層"},
        {0x44, "DVD-ROM Dual", "DVD-ROM 2層"},
        {0x46, "DVD-ROM Dual", "DVD-ROM 2層"},
        {0x50, "DVD-RW", "DVD-RW"},
        {0x51, "DVD+RW", "DVD+RW"},
        {0x60, "DVD-R Single", "DVD-R 1層"},
        {0x61, "DVD+R Single", "DVD+R 1層"},
        {0x66, "DVD-R Dual", "DVD-R 2層"},
        {0x67, "DVD+R Dual", "DVD+R 2層"},
        {0x68, "DVD-R 3.95GB Single", "DVD-R 3.95GB 1層"},
        {0x70, "DVD-RAM", "DVD-RAM"},
        {0x80, "BD-ROM Single", "BD-ROM 1層"},
        {0x86, "BD-ROM Dual", "BD-ROM 2層"},
        {0x90, "BD-RE Single", "BD-RE 1層"},
        {0x96, "BD-RE Dual", "BD-RE 2層"},
        {0x9A, "BD-RE Triple", "BD-RE 3層"},
        {0xA0, "BD-R Single", "BD-R 1層"},
        {0xA6, "BD-R Dual", "BD-R 2層"},
        {0xAA, "BD-R Triple", "BD-R 3層"},
        {0xAE, "BD-R Quadruple", "BD-R 4層"},
        // Only the low byte names the medium; codes outside the table are unknown.
        {0x0196, "BD-RE Dual", "BD-RE 2層"},
        {0xFF61, "DVD+R Single", "DVD+R 1層"},
        {0x22, "Unknown Disc", "不明なディスク"},
        {0x45, "Unknown Disc", "不明なディスク"},
        {0x9B, "Unknown Disc", "不明なディスク"},
        {0xFF, "Unknown Disc", "不明なディスク"},
    };
    // One id is looked up per code and then loaded in both languages. A wrong id usually fails
    // both checks, a wrong text only one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const std::uint32_t id = DiscTypeNameId(c.code);
        EXPECT_EQ(resources::LoadStringText(id, platform::UiLanguage::English), c.english);
        EXPECT_EQ(resources::LoadStringText(id, platform::UiLanguage::Japanese), c.japanese);
    }
}

// Any of the four low bits of byte 4 of the write protection status protects the disc; the
// high bits do not.
TEST_F(DiscQueriesTest, EachWriteProtectBitProtectsTheDisc) {
    struct Case {
        std::uint8_t byte4;
        bool isProtected;
    };
    // 0x0F and 0xF0 test each half of the byte as a whole; 0x10 is the first bit that must be
    // ignored.
    for (const Case c :
         {Case{0x00, false}, Case{0x01, true}, Case{0x02, true}, Case{0x04, true}, Case{0x08, true},
          Case{0x0F, true}, Case{0x10, false}, Case{0xF0, false}, Case{0x80, false}}) {
        // Without the cast the byte would be printed as a character in a failure message.
        SCOPED_TRACE(static_cast<int>(c.byte4));
        m_backend->replies.clear();
        m_backend->Reply({0xAD}, Bytes(8, {{4, c.byte4}}));
        // With status 2 the two media differ once protection is ruled out: BD-R is finalized while
        // DVD-RAM remains writable. With a bit set, both must give the same refusal.
        SetDiscStatus(2);
        EXPECT_EQ(IsDiscWriteProtected(device, 0xA0), c.isProtected);
        EXPECT_EQ(DiscStatusTextId(device, 0xA0),
                  c.isProtected ? IDS_DISC_CANNOT_WRITE : IDS_DISC_FINALIZED);
        EXPECT_EQ(DiscStatusTextId(device, 0x70),
                  c.isProtected ? IDS_DISC_CANNOT_WRITE : IDS_DISC_WRITABLE);
        // Only the byte that carries the bits counts.
        m_backend->replies.clear();
        // Offsets 3 and 5 are full of ones, so reading a neighbour by mistake would make the
        // unprotected rows fail.
        m_backend->Reply({0xAD}, Bytes(8, {{3, 0xFF}, {5, 0xFF}, {4, c.byte4}}));
        EXPECT_EQ(IsDiscWriteProtected(device, 0x96), c.isProtected);
    }
}

}  // namespace
