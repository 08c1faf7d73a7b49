// SPDX-License-Identifier: GPL-3.0-or-later
#include "drive/DriveIdentity.h"

#include <gtest/gtest.h>

#include <cstring>

#include "drive/ScsiDevice.h"
#include "tests/support/ScriptedBackend.h"

namespace {

using testing_support::CScopedScriptedBackend;

// Builds a 48-byte reply with the identity text at byte 16, in a field of 16 characters. Longer
// text is cut to that width; shorter text leaves zeros behind it, so "KPW 3300HX64" (12
// characters) has four zeros after it in the field, which the expected strings do not contain.
std::vector<std::uint8_t> IdentityReply(const char* identity) {
    std::vector<std::uint8_t> reply(48, 0);
    std::memcpy(reply.data() + 16, identity, std::min<std::size_t>(16, std::strlen(identity)));
    return reply;
}

// Builds a 254-byte INQUIRY reply whose text starts at byte 8, where standard INQUIRY data has the
// vendor field. The text is cut to 246 bytes (254 - 8) so the copy stays inside the buffer.
std::vector<std::uint8_t> InquiryReply(const std::string& text) {
    std::vector<std::uint8_t> reply(254, 0);
    // Peripheral device type 5 in the SCSI standard, a CD/DVD device.
    reply[0] = 0x05;
    std::memcpy(reply.data() + 8, text.data(), std::min<std::size_t>(246, text.size()));
    return reply;
}

TEST(IdentityTest, SupportedAndCdCheckIdentifiers) {
    struct Case {
        const char* identity;
        bool supported, cdCheck;
    } cases[] = {
        {"xxKPW 3300HX64yy", true, true},
        {"KPW 3100HX15", true, false},
        {"KPW 3301HX64", true, true},
        {"KPW 3301HX15", true, false},
        {"kpw 3300hx64", false, false},
        {"KPW 3300HX6", false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsSupportedDrive(c.identity), c.supported) << c.identity;
        EXPECT_EQ(SupportsCdCheck(c.identity), c.cdCheck) << c.identity;
    }
}

TEST(IdentityTest, ReadsIdentityFromBufferF1AndClosesTheDrive) {
    CScopedScriptedBackend backend;
    // The reply is scripted for the leading bytes of a command, so the full CDB is checked
    // separately below.
    backend->Reply({0x3C, 0x02, 0xF1}, IdentityReply("KPW 3300HX64"));
    EXPECT_EQ(ReadDriveIdentity('D'), "KPW 3300HX64");
    ASSERT_EQ(backend->sent.size(), 1u);
    // The last byte, 0x30, is the allocation length of 48 and has to agree with the transfer
    // length checked next.
    EXPECT_EQ(backend->sent[0].cdb, MakeCdb({0x3C, 0x02, 0xF1, 0, 0, 0, 0, 0, 0x30}));
    EXPECT_EQ(backend->sent[0].length, 48u);
    EXPECT_EQ(backend->opens, 1);
    EXPECT_EQ(backend->closes, 1);
}

TEST(IdentityTest, FailedIdentityReadIsEmpty) {
    CScopedScriptedBackend backend;
    // Sense key 5 with code 24h is an illegal request for an invalid field in the CDB; the read
    // turns it into an empty string.
    backend->Fail({0x3C}, 5, 0x24, 0);
    EXPECT_EQ(ReadDriveIdentity('D'), "");
    EXPECT_EQ(ReadDriveIdentity('X'), "");  // no device: no command
    EXPECT_EQ(backend->sent.size(), 1u);
}

TEST(IdentityTest, LabelTakesAtMost37InquiryCharacters) {
    CScopedScriptedBackend backend;
    // Sixty characters are more than a label takes: the four of "D : " plus 37 of the text make
    // the expected 41.
    backend->Reply({0x12}, InquiryReply(std::string(60, 'A')));
    const std::string label = GetDriveLabel('D');
    EXPECT_EQ(label.size(), 41u);
    EXPECT_EQ(label.substr(0, 4), "D : ");
    EXPECT_EQ(backend->sent[0].cdb, MakeCdb({0x12, 0, 0, 0, 0xFE}));
    EXPECT_EQ(backend->sent[0].length, 254u);
}

TEST(IdentityTest, LabelOfDriveWhoseInquiryFails) {
    CScopedScriptedBackend backend;
    backend->Fail({0x12}, 4, 0x08, 0x01);
    // The letter prefix stays even when there is no text to put after it.
    EXPECT_EQ(GetDriveLabel('D'), "D : ");
}

TEST(IdentityTest, ModelFamilyFromInquiry) {
    struct Case {
        std::string inquiry, family;
    } cases[] = {
        {"HALVERN BD-RE  VKD-M09 1.00", "VKD-M09"},
        {"VKD-M09 and VKD-M07", "VKD-M07"},
        {"OTHER   DVD-RW  XYZ-1  1.00" + std::string(30, 'Z'),
         ("OTHER   DVD-RW  XYZ-1  1.00" + std::string(30, 'Z')).substr(0, 40)},
        {"", ""},
    };
    for (const Case& c : cases) {
        // A new backend for each case, so that the previous case's INQUIRY reply cannot answer
        // this one.
        CScopedScriptedBackend backend;
        backend->Reply({0x12}, InquiryReply(c.inquiry));
        ScsiDevice device;
        ASSERT_TRUE(OpenDrive(device, 'D'));
        EXPECT_EQ(GetModelFamily(device), c.family);
    }
}

TEST(IdentityTest, ScanListsSupportedDrivesInLetterOrder) {
    CScopedScriptedBackend backend;
    backend->letters = {'B', 'D', 'E', 'F'};
    // B gets a supported identity on purpose: if the scan did ask it, it would show up as a third
    // drive.
    backend->ReplyFor('B', {0x3C, 0x02, 0xF1}, IdentityReply("KPW 3300HX64"));
    backend->ReplyFor('D', {0x3C, 0x02, 0xF1}, IdentityReply("KPW 3100HX15"));
    backend->ReplyFor('E', {0x3C, 0x02, 0xF1}, IdentityReply("OTHER DRIVE"));
    backend->ReplyFor('F', {0x3C, 0x02, 0xF1}, IdentityReply("KPW 3301HX64"));
    backend->ReplyFor('D', {0x12}, InquiryReply("HALVERN BD-RE  VKD-M07"));
    backend->ReplyFor('F', {0x12}, InquiryReply("HALVERN BD-RE  VKD-M09"));
    const std::vector<S_SCANNED_DRIVE> drives = ScanSupportedDrives();
    ASSERT_EQ(drives.size(), 2u);  // B is never probed, E has no supported identifier
    EXPECT_EQ(drives[0].letter, 'D');
    EXPECT_EQ(drives[0].label, "D : HALVERN BD-RE  VKD-M07");
    EXPECT_FALSE(drives[0].cdCheckSupported);
    EXPECT_EQ(drives[1].letter, 'F');
    EXPECT_EQ(drives[1].label, "F : HALVERN BD-RE  VKD-M09");
    EXPECT_TRUE(drives[1].cdCheckSupported);
    // What a session needs to know the drive again, from the same two commands per drive.
    EXPECT_EQ(drives[0].fingerprint,
              (S_DRIVE_FINGERPRINT{"KPW 3100HX15", "HALVERN BD-RE  VKD-M07"}));
    EXPECT_EQ(drives[1].fingerprint,
              (S_DRIVE_FINGERPRINT{"KPW 3301HX64", "HALVERN BD-RE  VKD-M09"}));
    for (const auto& command : backend->sent) {
        EXPECT_NE(command.letter, 'B');
    }
}

// One letter alone: only that drive is asked, the same two commands the full scan sends it.
TEST(IdentityTest, ScanOfOneLetterAsksThatDriveAlone) {
    CScopedScriptedBackend backend;
    backend->letters = {'D', 'E'};
    // D would pass as supported too, so a scan that went beyond the requested letter would show in
    // the commands sent.
    backend->ReplyFor('D', {0x3C, 0x02, 0xF1}, IdentityReply("KPW 3300HX64"));
    backend->ReplyFor('E', {0x3C, 0x02, 0xF1}, IdentityReply("KPW 3101HX15"));
    backend->ReplyFor('E', {0x12}, InquiryReply("HALVERN BD-RE  VKD-M09"));
    const std::optional<S_SCANNED_DRIVE> drive = ScanDrive('E');
    ASSERT_TRUE(drive.has_value());
    EXPECT_EQ(drive->label, "E : HALVERN BD-RE  VKD-M09");
    // Identity first, INQUIRY second: the second command is sent only once the identity is found
    // to be supported.
    EXPECT_EQ(backend->Opcodes(), (std::vector<std::uint8_t>{0x3C, 0x12}));
    for (const auto& command : backend->sent) {
        EXPECT_EQ(command.letter, 'E');
    }

    // An unsupported drive is asked its identity once; an absent letter nothing.
    backend->sent.clear();
    backend->ReplyFor('D', {0x3C, 0x02, 0xF1}, IdentityReply("OTHER DRIVE"));
    // Takes out the first scripted reply, D's supported identity from above, so that the one just
    // added answers.
    backend->replies.erase(backend->replies.begin());
    S_IDENTITY_ANSWER answer;
    // The answer is filled in even when no drive is returned, which lets a caller tell an
    // unsupported drive from an absent one.
    EXPECT_FALSE(ScanDrive('D', &answer).has_value());
    EXPECT_TRUE(answer.opened);
    EXPECT_EQ(answer.identity, "OTHER DRIVE");
    EXPECT_EQ(backend->Opcodes(), (std::vector<std::uint8_t>{0x3C}));
    backend->sent.clear();
    // The same answer object is passed again, so opened has to go back from true to false.
    EXPECT_FALSE(ScanDrive('F', &answer).has_value());
    EXPECT_FALSE(answer.opened);
    EXPECT_TRUE(backend->sent.empty());
}

// What a drive that gives no identity said instead, and what its INQUIRY names.
TEST(IdentityTest, AnswerKeepsTheSenseOfARefusedIdentity) {
    const struct {
        std::uint8_t key, asc, ascq;
    } refusals[] = {{0x05, 0x20, 0x00}, {0x02, 0x3A, 0x00}};
    for (const auto& refusal : refusals) {
        CScopedScriptedBackend backend;
        backend->Fail({0x3C, 0x02, 0xF1}, refusal.key, refusal.asc, refusal.ascq);
        backend->Reply({0x12}, InquiryReply("HALVERN BD-RE  VKD-M07 1.00"));
        // INQUIRY is still sent after the identity was refused, so the model can be named without
        // an identity.
        const S_IDENTITY_ANSWER answer = AskDriveIdentity('D', true);
        EXPECT_TRUE(answer.opened);
        EXPECT_EQ(answer.identity, "");
        ASSERT_TRUE(answer.identitySense.has_value());
        // The sense is kept in the order key, ASC, ASCQ.
        EXPECT_EQ(*answer.identitySense,
                  (std::array<std::uint8_t, 3>{refusal.key, refusal.asc, refusal.ascq}));
        EXPECT_TRUE(answer.inquiryAnswered);
        EXPECT_EQ(FamilyOfModel(answer.model), "VKD-M07");
        EXPECT_EQ(backend->opens, 1);  // both questions on one open
    }
    // A refused command (no sense) and a failed INQUIRY leave both empty.
    CScopedScriptedBackend backend;
    // Unlike Fail, this gives no sense bytes, so identitySense has to stay unset rather than hold
    // zeros.
    backend->Refuse({0x3C});
    backend->Fail({0x12}, 4, 0x08, 0x01);
    const S_IDENTITY_ANSWER answer = AskDriveIdentity('D', true);
    EXPECT_FALSE(answer.identitySense.has_value());
    EXPECT_FALSE(answer.inquiryAnswered);
    EXPECT_EQ(answer.inquiry, "");
    // An unknown model gives an empty family here, while GetModelFamily falls back to the INQUIRY
    // text.
    EXPECT_EQ(FamilyOfModel("OTHER DVD-RW"), "");
}

}  // namespace
