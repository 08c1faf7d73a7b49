// SPDX-License-Identifier: GPL-3.0-or-later
// Disc replies per medium: the 0xE1 type code, GET CONFIGURATION, READ DISC INFORMATION,
// READ DISC STRUCTURE, ATIP, READ TRACK INFORMATION and READ TOC.
#include <gtest/gtest.h>

#include "EmulatorTestSupport.h"
#include "emulator/EmulatedDrive.h"

namespace {

using namespace emu_test;
using emu::EMediaKind;
using emu::ERecordingStatus;
using emu::S_EMULATED_DISC;

// Loads emulated discs one after another and checks what the drive reports about them, comparing
// reply bytes at fixed offsets or the sense text of a rejected request. Load inserts a disc and
// drops the medium-change attention, because otherwise the next query would fail with 06/28/00
// instead of describing the disc. The other helpers send a query and pick out the field a test
// needs. CdTracksTest extends the fixture with a two-session CD that is in the drive before its
// tests begin.
class DiscRepliesTest : public CDriveFixture {
protected:
    void Load(const S_EMULATED_DISC& disc) {
        ASSERT_TRUE(Drive().InsertDisc(disc)) << emu::CheckDisc(disc);
        Drive().ClearPendingAttention();
    }
    // The utility's disc type query: WRITE then READ BUFFER 0xE1.
    int TypeCode() {
        // The write selects what the 0xE1 read will return, so it must come first; if it is
        // rejected, the read is not tried.
        if (!Out(Drive(), kQueryWrite, Page({0x91, 0x40})).IsGood()) {
            return -1;
        }
        const S_REPLY reply = In(Drive(), kQueryRead, 32);
        // The code is split over two bytes, high part in byte 10 and low part in byte 6: 0x01 and
        // 0x96 give 0x0196. No two-byte code can equal -1, so that value is free to mean failure.
        return reply.Good() ? (reply.data[10] << 8 | reply.data[6]) : -1;
    }
    std::uint16_t CurrentProfile() {
        // The current profile sits in bytes 6 and 7 of the 8-byte reply header, before the feature
        // descriptors. It is 0 when no disc is present.
        return Be16(In(Drive(), MakeCdb({0x46, 0, 0, 0, 0, 0, 0, 0x01, 0x00}), 256).data, 6);
    }
    bool RestrictedOverwriteCurrent() {
        // Listing starts at feature 0x0026, and 12 bytes hold just the 8-byte header and the first
        // 4-byte descriptor. The feature code is then at offset 8 and its current bit is bit 0 of
        // byte 10. Checking the code guards against reading the bit of a later feature.
        const S_REPLY reply = In(Drive(), MakeCdb({0x46, 0, 0, 0x26, 0, 0, 0, 0, 0x0C}), 12);
        EXPECT_EQ(Be16(reply.data, 8), 0x0026);
        return (reply.data[10] & 1) == 1;
    }
    // The length serves both as buffer size and as allocation length, the latter split high byte
    // first: 768 becomes 03 00. The media type must suit the disc, 1 for BD and 0 for DVD, or the
    // drive answers 05/30/02.
    S_REPLY Structure(std::uint8_t mediaType, std::uint8_t format, std::uint16_t length) {
        return In(
            Drive(),
            MakeCdb({0xAD, mediaType, 0, 0, 0, 0, 0, format, static_cast<std::uint8_t>(length >> 8),
                     static_cast<std::uint8_t>(length)}),
            length);
    }
};

S_EMULATED_DISC WithId(S_EMULATED_DISC disc, std::string id) {
    disc.mediaId = std::move(id);
    return disc;
}

struct S_MEDIUM_CASE {
    const char* name;
    S_EMULATED_DISC disc;
    int typeCode;
    std::uint16_t profile;
    bool atip;
};

TEST_F(DiscRepliesTest, TypeCodeProfileAndAtipAgreeWithTheMedium) {
    // Restricted overwrite turns the DVD-RW profile from 0x0014 into 0x0013, while the type code
    // stays 0x50.
    S_EMULATED_DISC dvdRwOverwrite = emu::MakeDisc(EMediaKind::DvdRw);
    dvdRwOverwrite.restrictedOverwrite = true;
    // The high digit of the type code follows the medium and the low digit the layers: BD-R gives
    // A0, A6, AA and AE for one to four layers. A second layer adds 4 on DVD-ROM but 6 on DVD-R,
    // and the plus recordable and rewritable formats also set bit 0, as in 0x61, 0x67 and 0x51.
    const std::vector<S_MEDIUM_CASE> cases = {
        {"audio CD", emu::MakeAudioCd({1000, 2000}), 0x00, 0x0008, false},
        {"CD-ROM", emu::MakeDisc(EMediaKind::CdRom), 0x00, 0x0008, false},
        {"CD-R", emu::MakeDisc(EMediaKind::CdR), 0x20, 0x0009, true},
        {"CD-RW", emu::MakeDisc(EMediaKind::CdRw), 0x10, 0x000A, true},
        {"DVD-ROM single", emu::MakeDisc(EMediaKind::DvdRom), 0x40, 0x0010, false},
        {"DVD-ROM dual", emu::MakeDisc(EMediaKind::DvdRom, 2), 0x44, 0x0010, false},
        {"DVD-R single", emu::MakeDisc(EMediaKind::DvdR), 0x60, 0x0011, false},
        {"DVD-R dual", emu::MakeDisc(EMediaKind::DvdR, 2), 0x66, 0x0015, false},
        {"DVD-RW sequential", emu::MakeDisc(EMediaKind::DvdRw), 0x50, 0x0014, false},
        {"DVD-RW restricted overwrite", dvdRwOverwrite, 0x50, 0x0013, false},
        {"DVD+R single", emu::MakeDisc(EMediaKind::DvdPlusR), 0x61, 0x001B, false},
        {"DVD+R dual", emu::MakeDisc(EMediaKind::DvdPlusR, 2), 0x67, 0x002B, false},
        {"DVD+RW", emu::MakeDisc(EMediaKind::DvdPlusRw), 0x51, 0x001A, false},
        {"DVD-RAM", emu::MakeDisc(EMediaKind::DvdRam, 1, ERecordingStatus::Other), 0x70, 0x0012,
         false},
        {"BD-ROM single", emu::MakeDisc(EMediaKind::BdRom), 0x80, 0x0040, false},
        {"BD-ROM dual", emu::MakeDisc(EMediaKind::BdRom, 2), 0x86, 0x0040, false},
        {"BD-R single", emu::MakeDisc(EMediaKind::BdR), 0xA0, 0x0041, false},
        {"BD-R dual", emu::MakeDisc(EMediaKind::BdR, 2), 0xA6, 0x0041, false},
        {"BD-R triple", emu::MakeDisc(EMediaKind::BdR, 3), 0xAA, 0x0041, false},
        {"BD-R quadruple", emu::MakeDisc(EMediaKind::BdR, 4), 0xAE, 0x0041, false},
        {"BD-RE single", emu::MakeDisc(EMediaKind::BdRe), 0x90, 0x0043, false},
        {"BD-RE dual", emu::MakeDisc(EMediaKind::BdRe, 2), 0x96, 0x0043, false},
        {"BD-RE triple", emu::MakeDisc(EMediaKind::BdRe, 3), 0x9A, 0x0043, false},
    };
    for (const S_MEDIUM_CASE& test : cases) {
        SCOPED_TRACE(test.name);
        Load(test.disc);
        EXPECT_EQ(TypeCode(), test.typeCode);
        EXPECT_EQ(CurrentProfile(), test.profile);
        EXPECT_EQ(RestrictedOverwriteCurrent(), test.disc.restrictedOverwrite);
        // Format 4 in byte 2 asks for ATIP. The expected answer is data for CD-R and CD-RW and
        // 05/24/00 for the other rows, pressed CDs included.
        const S_REPLY atip = In(Drive(), MakeCdb({0x43, 0, 0x04, 0, 0, 0, 0, 0x01, 0x00}), 256);
        EXPECT_EQ(atip.Good(), test.atip) << SenseText(atip.outcome);
        if (!test.atip) {
            EXPECT_EQ(SenseText(atip.outcome), "05/24/00");
        }
    }
}

TEST_F(DiscRepliesTest, TypeCodeOverrideAndNoDisc) {
    S_EMULATED_DISC disc = emu::MakeDisc(EMediaKind::BdRe, 2);
    // A dual-layer BD-RE would report 0x96. The override adds a non-zero high byte, which also
    // proves that byte 10 of the reply is used.
    disc.typeCode = 0x0196;
    Load(disc);
    EXPECT_EQ(TypeCode(), 0x0196);

    Drive().RemoveDisc();
    Drive().CloseTray();
    // The profile and feature queries below still answer without a disc, so only the type query
    // reports a failure.
    EXPECT_EQ(TypeCode(), -1);  // NOT READY: no readable disc
    EXPECT_EQ(CurrentProfile(), 0x0000);
    EXPECT_FALSE(RestrictedOverwriteCurrent());
}

TEST_F(DiscRepliesTest, CdRwRestrictedOverwriteFeatureFollowsTheDisc) {
    S_EMULATED_DISC disc = emu::MakeDisc(EMediaKind::CdRw);
    // On CD-RW the flag shows up in the feature alone. The profile stays 0x000A, unlike DVD-RW,
    // where it changes too.
    disc.restrictedOverwrite = true;
    Load(disc);
    EXPECT_TRUE(RestrictedOverwriteCurrent());
    EXPECT_EQ(CurrentProfile(), 0x000A);
}

TEST_F(DiscRepliesTest, GetConfigurationListsProfilesAndFeatures) {
    Load(emu::MakeDisc(EMediaKind::BdR));
    const S_REPLY all = In(Drive(), MakeCdb({0x46, 0, 0, 0, 0, 0, 0, 0x10, 0x00}), 4096);
    ASSERT_TRUE(all.Good());
    // The length field does not count its own four bytes, hence the 4 added here.
    const std::uint32_t length = Be32(all.data, 0) + 4;
    ASSERT_GT(length, 16u);
    EXPECT_EQ(Be16(all.data, 8), 0x0000);  // profile list first
    // The profile list marks BD-R current.
    bool bdrCurrent = false;
    // The profile list descriptor starts at offset 8 and its fourth byte, at 11, counts the bytes
    // that follow. Entries of four bytes begin at 12: a two-byte profile number, then a byte whose
    // bit 0 marks the current one.
    for (std::size_t at = 12; at < 12u + all.data[11]; at += 4) {
        if (Be16(all.data, at) == 0x0041) {
            bdrCurrent = (all.data[at + 2] & 1) == 1;
        }
    }
    EXPECT_TRUE(bdrCurrent);
    // Request type 2 gives the one feature asked for.
    const S_REPLY one = In(Drive(), MakeCdb({0x46, 0x02, 0, 0x40, 0, 0, 0, 0x01, 0x00}), 256);
    // A single feature makes the whole reply 8 header bytes, 4 descriptor bytes and the additional
    // length, so a second descriptor would break this equality.
    EXPECT_EQ(Be32(one.data, 0) + 4, 8u + 4u + one.data[11]);
    EXPECT_EQ(Be16(one.data, 8), 0x0040);
    EXPECT_EQ(one.data[10] & 1, 1);
}

TEST_F(DiscRepliesTest, MediumIdentifiersSitWhereTheUtilityReadsThem) {
    // DVD-R splits the identifier: characters 1 to 6 at offset 21 and 7 to 12 at offset 29. A
    // short one such as RITEK ends at byte 25 and leaves zeros in the rest of both fields.
    Load(WithId(emu::MakeDisc(EMediaKind::DvdR), "ABCDEF123456"));
    S_REPLY reply = Structure(0, 0x0E, 256);
    ASSERT_TRUE(reply.Good());
    EXPECT_EQ(Text(reply.data, 21, 6), "ABCDEF");
    EXPECT_EQ(Text(reply.data, 29, 6), "123456");

    Load(WithId(emu::MakeDisc(EMediaKind::DvdR), "RITEK"));
    reply = Structure(0, 0x0E, 256);
    EXPECT_EQ(Text(reply.data, 21, 5), "RITEK");
    EXPECT_EQ(reply.data[26], 0);
    EXPECT_EQ(reply.data[29], 0);

    // DVD+R keeps its identifier in one run of 11 bytes from offset 23, in format 0x00 rather than
    // 0x0E.
    Load(WithId(emu::MakeDisc(EMediaKind::DvdPlusR, 2), "MKM-003-00X"));
    reply = Structure(0, 0x00, 256);
    ASSERT_TRUE(reply.Good());
    EXPECT_EQ(Text(reply.data, 23, 11), "MKM-003-00X");
    EXPECT_EQ(SenseText(Structure(0, 0x0E, 256).outcome), "05/30/02");  // DVD-R only

    Load(WithId(emu::MakeDisc(EMediaKind::DvdRam, 1, ERecordingStatus::Other), "MATSHITA 4.7GB"));
    // This identifier starts at 601, past the 256 bytes used for the other media, so the request
    // must be longer. Its 14 characters end at 614 and 0x0D follows directly.
    reply = Structure(0, 0x00, 768);
    ASSERT_TRUE(reply.Good());
    EXPECT_EQ(Text(reply.data, 601, 14), "MATSHITA 4.7GB");
    EXPECT_EQ(reply.data[615], 0x0D);

    Load(WithId(emu::MakeDisc(EMediaKind::BdR, 4), "VERBAT-IM"));
    reply = Structure(1, 0x00, 256);
    ASSERT_TRUE(reply.Good());
    EXPECT_EQ(Text(reply.data, 4, 2), "DI");
    EXPECT_EQ(Text(reply.data, 104, 9), "VERBAT-IM");
    // The two errors differ: a media type that does not fit the disc gives 05/30/02, an unknown
    // format on the right media type gives 05/24/00.
    EXPECT_EQ(SenseText(Structure(0, 0x00, 256).outcome), "05/30/02");  // not a DVD
    EXPECT_EQ(SenseText(Structure(1, 0x42, 256).outcome), "05/24/00");

    Load(emu::MakeAudioCd({1000}));
    EXPECT_EQ(SenseText(Structure(0, 0x00, 256).outcome), "05/30/02");
}

TEST_F(DiscRepliesTest, WriteProtectionStatus) {
    for (EMediaKind kind :
         {EMediaKind::BdRe, EMediaKind::BdR, EMediaKind::DvdRw, EMediaKind::DvdRam}) {
        for (bool protectedDisc : {false, true}) {
            SCOPED_TRACE(testing::Message() << emu::MediaKindName(kind) << " " << protectedDisc);
            S_EMULATED_DISC disc = emu::MakeDisc(kind);
            disc.writeProtected = protectedDisc;
            Load(disc);
            const bool bd = kind == EMediaKind::BdRe || kind == EMediaKind::BdR;
            // Format 0xC0 exists for both media types, so the type has to be chosen from the disc
            // or the request would be rejected.
            const S_REPLY reply = Structure(bd ? 1 : 0, 0xC0, 8);
            ASSERT_TRUE(reply.Good());
            // A non-zero value in the low four bits of byte 4 counts as protected; which bit is
            // set does not matter here.
            EXPECT_EQ((reply.data[4] & 0x0F) != 0, protectedDisc);
        }
    }
}

TEST_F(DiscRepliesTest, AtipTimesOfRecordableCds) {
    S_EMULATED_DISC disc = emu::MakeDisc(EMediaKind::CdRw, 1, ERecordingStatus::Blank);
    disc.atipLeadIn = {97, 10, 23};
    disc.atipLeadOut = {74, 43, 70};
    Load(disc);
    const S_REPLY reply = In(Drive(), MakeCdb({0x43, 0, 0x04, 0, 0, 0, 0, 0x08, 0x00}), 2048);
    ASSERT_TRUE(reply.Good());
    // Bytes 8 to 10 are the lead-in time as minute, second and frame, byte 11 is zero, and bytes
    // 12 to 14 are the lead-out time.
    EXPECT_EQ(std::vector<std::uint8_t>(reply.data.begin() + 8, reply.data.begin() + 15),
              (std::vector<std::uint8_t>{97, 10, 23, 0, 74, 43, 70}));
    EXPECT_EQ(reply.data[6] & 0x40, 0x40);  // CD-RW
}

struct S_DISC_INFO_CASE {
    const char* name;
    S_EMULATED_DISC disc;
    int status;
    int firstTrack;
    int sessions;
    int firstInLast;
    int lastInLast;
};

TEST_F(DiscRepliesTest, DiscInformationPerRecordingState) {
    S_EMULATED_DISC incompleteCdr = emu::MakeDisc(EMediaKind::CdR, 1, ERecordingStatus::Incomplete);
    // Both tracks belong to session 1. The drive also counts the session still open after them, so
    // the expected row has 2 sessions, the last one starting and ending with track 3.
    incompleteCdr.tracks = {{1, 0, 20000, 4}, {1, 20000, 5000, 4}};
    S_EMULATED_DISC multiSession = emu::MakeAudioCd({10000, 10000, 10000});
    // The audio tracks end at 30000 and a gap of 11400 sectors puts the second session at 41400.
    // Its only track is number 4, hence 4 as both first and last.
    multiSession.tracks.push_back({2, 41400, 5000, 4});
    S_EMULATED_DISC fromTrack3 = emu::MakeAudioCd({1000, 1000});
    // Numbering starts at 3, so two tracks become 3 and 4 while the session count stays 1.
    fromTrack3.firstTrack = 3;
    const std::vector<S_DISC_INFO_CASE> cases = {
        {"blank DVD-R", emu::MakeDisc(EMediaKind::DvdR, 1, ERecordingStatus::Blank), 0, 1, 1, 1, 1},
        {"incomplete CD-R", incompleteCdr, 1, 1, 2, 3, 3},
        {"complete BD-R", emu::MakeDisc(EMediaKind::BdR), 2, 1, 1, 1, 1},
        {"multi-session audio CD", multiSession, 2, 1, 2, 4, 4},
        {"DVD-RAM", emu::MakeDisc(EMediaKind::DvdRam, 1, ERecordingStatus::Other), 3, 1, 1, 1, 1},
        {"audio CD from track 3", fromTrack3, 2, 3, 1, 3, 4},
    };
    for (const S_DISC_INFO_CASE& test : cases) {
        SCOPED_TRACE(test.name);
        Load(test.disc);
        const S_REPLY reply = In(Drive(), kDiscInformation, 34);
        ASSERT_TRUE(reply.Good());
        // The low two bits give the state: 0 blank, 1 incomplete, 2 complete, 3 other.
        EXPECT_EQ(reply.data[2] & 3, test.status);
        EXPECT_EQ(reply.data[3], test.firstTrack);
        // Session and track numbers have their low bytes at 4 to 6 and their high bytes at 9 to
        // 11, so each pair is joined before comparing.
        EXPECT_EQ(reply.data[9] << 8 | reply.data[4], test.sessions);
        EXPECT_EQ(reply.data[10] << 8 | reply.data[5], test.firstInLast);
        EXPECT_EQ(reply.data[11] << 8 | reply.data[6], test.lastInLast);
    }
}

class CdTracksTest : public DiscRepliesTest {
protected:
    void SetUp() override {
        // The override hides the base SetUp, which has to run first because Load needs the drive.
        DiscRepliesTest::SetUp();
        S_EMULATED_DISC disc = emu::MakeAudioCd({16875, 14850, 19050});
        disc.tracks[1].control = emu::kControlPreEmphasis;
        disc.tracks[2].control = emu::kControlCopyPermitted;
        // The three audio tracks add up to 16875 + 14850 + 19050 = 50775 sectors. With the gap of
        // 11400, the data track of session 2 starts at 62175.
        disc.tracks.push_back({2, 50775 + 11400, 30000, emu::kControlDataTrack});
        Load(disc);
    }
    S_REPLY TrackInformation(std::uint8_t number) {
        // Byte 1 = 1 makes byte 5 a track number instead of a sector address; 0x24 is the 36 bytes
        // read.
        return In(Drive(), MakeCdb({0x52, 0x01, 0, 0, 0, number, 0, 0, 0x24}), 36);
    }
};

TEST_F(CdTracksTest, TrackInformationByNumber) {
    struct S_EXPECTED {
        std::uint8_t number;
        std::uint8_t session;
        std::uint8_t control;
        std::uint32_t start;
        std::uint32_t size;
    };
    for (const S_EXPECTED& track :
         {S_EXPECTED{1, 1, 0, 0, 16875}, S_EXPECTED{2, 1, 1, 16875, 14850},
          S_EXPECTED{3, 1, 2, 31725, 19050}, S_EXPECTED{4, 2, 4, 62175, 30000}}) {
        SCOPED_TRACE(int(track.number));
        const S_REPLY reply = TrackInformation(track.number);
        ASSERT_TRUE(reply.Good());
        EXPECT_EQ(reply.data[2], track.number);
        EXPECT_EQ(reply.data[3], track.session);
        EXPECT_EQ(reply.data[5] & 0x0F, track.control);
        EXPECT_EQ(Be32(reply.data, 8), track.start);
        EXPECT_EQ(Be32(reply.data, 24), track.size);
    }
    // Track numbers run from 1 to 4 on this disc, so 0 and 5 test both sides of the range.
    EXPECT_EQ(SenseText(TrackInformation(0).outcome), "05/24/00");
    EXPECT_EQ(SenseText(TrackInformation(5).outcome), "05/24/00");
}

TEST_F(CdTracksTest, TableOfContents) {
    // 0x0324 is 804 bytes: a 4-byte header plus 100 descriptors of 8 bytes, enough for 99 tracks
    // and the lead-out.
    S_REPLY toc = In(Drive(), MakeCdb({0x43, 0, 0, 0, 0, 0, 0, 0x03, 0x24}), 804);
    ASSERT_TRUE(toc.Good());
    // Four tracks and the lead-out make five descriptors. The length leaves out its own two bytes
    // but counts the two track numbers after it: 2 + 40 = 42.
    EXPECT_EQ(Be16(toc.data, 0), 2 + 8 * 5);
    EXPECT_EQ(toc.data[2], 1);
    EXPECT_EQ(toc.data[3], 4);
    EXPECT_EQ(toc.data[4 + 1], 0x10);      // ADR 1, control 0
    EXPECT_EQ(toc.data[4 + 8 + 1], 0x11);  // pre-emphasis
    EXPECT_EQ(toc.data[4 + 8 + 2], 2);
    EXPECT_EQ(Be32(toc.data, 4 + 8 + 4), 16875u);
    // The lead-out follows the last track under number 0xAA and starts where that track ends, at
    // 92175.
    EXPECT_EQ(toc.data[4 + 32 + 2], 0xAA);
    EXPECT_EQ(Be32(toc.data, 4 + 32 + 4), 62175u + 30000u);

    // MSF addresses from track 2 on.
    toc = In(Drive(), MakeCdb({0x43, 0x02, 0, 0, 0, 0, 2, 0x03, 0x24}), 804);
    ASSERT_TRUE(toc.Good());
    // Starting at track 2 leaves three tracks and the lead-out. In the time form below, 17025
    // frames split into 3 x 4500 and 47 x 75 with no frames left over.
    EXPECT_EQ(Be16(toc.data, 0), 2 + 8 * 4);
    EXPECT_EQ(toc.data[4 + 2], 2);
    // LBA 16875 + 150 = 3:47:00
    EXPECT_EQ(std::vector<std::uint8_t>(toc.data.begin() + 8, toc.data.begin() + 12),
              (std::vector<std::uint8_t>{0, 3, 47, 0}));
    // A starting track beyond the last one is rejected rather than answered with the lead-out
    // alone.
    EXPECT_EQ(SenseText(In(Drive(), MakeCdb({0x43, 0, 0, 0, 0, 0, 9, 0x03, 0x24}), 804).outcome),
              "05/24/00");
}

}  // namespace
