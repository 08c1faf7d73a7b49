// SPDX-License-Identifier: GPL-3.0-or-later
// The disc queries of the emulated drive: MMC disc, track, structure and configuration replies
// built from the disc record and its track layout.
#include <algorithm>
#include <array>

#include "emulator/DriveReplies.h"
#include "emulator/EmulatedDrive.h"
#include "emulator/MediaTraits.h"
#include "platform/scsi/BigEndian.h"

namespace emu {

using platform::Cdb;
using platform::ReadBe16;
using platform::ReadBe32;
using platform::ScsiOutcome;
using platform::WriteBe16;
using platform::WriteBe32;

namespace {

// The track that READ TRACK INFORMATION addresses: by LBA (type 0), by number (1; 0xFF is
// the open track) or as the first of a session (2); nullptr for none.
const S_LAYOUT_TRACK* AddressedTrack(const S_DISC_LAYOUT& layout, int type, std::uint32_t value) {
    // The caller masks the type to two bits, so the only other value that arrives is 3. It lands
    // in the default branch and ends as an invalid field.
    switch (type) {
        case 0:
            for (const S_LAYOUT_TRACK& candidate : layout.tracks) {
                // Comparing the start first keeps the unsigned subtraction from wrapping, and
                // subtracting avoids an overflow in start + length. With start 16 and length 300,
                // address 315 gives 299 and matches, while 316 gives 300 and does not. A track of
                // length 0 never matches.
                if (value >= candidate.start && value - candidate.start < candidate.length) {
                    return &candidate;
                }
            }
            return nullptr;
        case 1:
            // 0xFF means the open track only while the last track of the layout is blank.
            // Otherwise it goes to FindTrack like an ordinary number.
            if (value == 0xFF && !layout.tracks.empty() && layout.tracks.back().blank) {
                return &layout.tracks.back();
            }
            return FindTrack(layout, value);
        case 2:
            for (const S_LAYOUT_TRACK& candidate : layout.tracks) {
                if (candidate.session == value) {
                    return &candidate;
                }
            }
            return nullptr;
        default:
            return nullptr;
    }
}

// Format 0x0E of a DVD: the pre-recorded information, five fields, the media id in 3 and 4.
void WritePreRecordedInformation(std::span<std::uint8_t> block, std::string_view id) {
    // The length field does not count its own two bytes: a 4-byte header and five 8-byte fields
    // make 44, so 42 is stored.
    WriteBe16(block, 0, 42);
    for (std::uint8_t field = 1; field <= 5; ++field) {
        // Field n starts at 4 + 8 * (n - 1) with its own number. Field 3 is therefore at 20 and
        // field 4 at 28, which puts their text at 21 and 29 below.
        block[4 + 8 * (field - 1)] = field;
    }
    // The id is split after six characters: "ABCDEFGH" puts "ABCDEF" in field 3 and "GH" in field
    // 4. The size test on the second part matters because substr throws when the position lies
    // beyond the end of a shorter id.
    PutText(block, 21, 6, id.substr(0, std::min<std::size_t>(6, id.size())), 0);
    PutText(block, 29, 6, id.size() > 6 ? id.substr(6) : std::string_view{}, 0);
}

// Format 0x00 of a DVD: the physical format information of one layer.
void WritePhysicalFormat(std::span<std::uint8_t> block, const S_EMULATED_DISC& disc,
                         const S_MEDIUM_TRAITS& traits, std::uint32_t capacity) {
    const std::string_view id = disc.mediaId;
    // 2048 bytes of descriptor plus the two header bytes that follow the length field. Descriptor
    // byte n is therefore at block offset n + 4 throughout this function.
    WriteBe16(block, 0, 2050);
    const bool dual = disc.layers > 1;
    // A dual layer DVD+R has a book type of its own, so the one in the traits holds only for the
    // single layer disc.
    const std::uint8_t book = disc.kind == EMediaKind::DvdPlusR && dual ? 0xE : traits.bookType;
    block[4] = static_cast<std::uint8_t>(book << 4 | 0x01);
    block[5] = 0x02;
    // One bit per kind of layer: embossed, recordable or rewritable. Erasable is looked at only
    // for recordable media.
    const std::uint8_t layerType = !traits.recordable ? 0x01 : (traits.erasable ? 0x04 : 0x02);
    // 0x20 encodes two layers and 0x10 the opposite track path, so both are set together. A dual
    // layer disc that is recordable but not erasable gives 0x20 | 0x10 | 0x02 = 0x32.
    block[6] = static_cast<std::uint8_t>((dual ? 0x20 : 0x00) | (dual ? 0x10 : 0) | layerType);
    block[7] = 0x10;
    WriteBe32(block, 8, 0x00030000);
    // The data area starts at physical sector 0x30000 and the end is inclusive. A capacity of
    // 2295104 sectors (0x230540) gives 0x26053F. Sector numbers are 24 bits wide, so the top byte
    // of each 32-bit write stays zero.
    WriteBe32(block, 12, 0x00030000 + capacity - 1);
    if (traits.mediaIdPlace == EMediaIdPlace::PhysicalAdip) {
        PutText(block, 23, 11, id, 0);
    }
    // Manufacturer text of DVD-RAM and other DVD media, ended by a carriage return.
    if (!id.empty() && traits.mediaIdPlace != EMediaIdPlace::PhysicalAdip) {
        // The text has no fixed width here, so the id has to leave room for its terminator: 601 +
        // id.size() must stay below the 2052 bytes of the block.
        PutText(block, 601, id.size(), id, 0);
        block[601 + id.size()] = 0x0D;
    }
}

// Format 0x00 of a BD: one DI unit at the start of 4096 bytes.
void WriteDiscInformationUnit(std::span<std::uint8_t> block, const S_EMULATED_DISC& disc,
                              const S_MEDIUM_TRAITS& traits) {
    // 4096 bytes of disc information plus two header bytes. The unit itself begins at offset 4
    // with its "DI" signature.
    WriteBe16(block, 0, 4098);
    block[4] = 'D';
    block[5] = 'I';
    block[6] = 0x01;
    // The layer count is packed above a constant low part, here shifted by 3 and in byte 16 by 4.
    // Two layers give 0x11 here and 0x21 there.
    block[7] = static_cast<std::uint8_t>(disc.layers << 3 | 0x01);
    block[8] = 0x64;
    PutText(block, 12, 3, traits.bdDiscTypeId, 0);
    block[15] = 0x01;
    block[16] = static_cast<std::uint8_t>(disc.layers << 4 | 0x01);
    // Nine characters at byte 100 of the unit: six for the manufacturer and three for the media
    // type, taken from the id as one run.
    PutText(block, 104, 9, disc.mediaId, 0);
}

}  // namespace

// Reports the recorded part of the disc, not its full capacity. As in the other queries, reply
// becomes a view of the block from StartReply, not a copy, and is left untouched when the command
// fails.
ScsiOutcome CEmulatedDrive::ReadCapacity(std::span<const std::uint8_t>& reply) {
    if (std::optional<ScsiOutcome> notReady = CheckMediumReady()) {
        return *notReady;
    }
    std::span<std::uint8_t> block = StartReply(8);
    // The field holds the last address, not a count: a recorded end of 1000 is sent as 999. An
    // empty disc stays at 0, because subtracting one would wrap to 0xFFFFFFFF.
    WriteBe32(block, 0, m_layout.recordedEnd == 0 ? 0 : m_layout.recordedEnd - 1);
    WriteBe32(block, 4, 2048);
    reply = block;
    return ScsiOutcome::Good();
}

// Builds the 34-byte standard reply from the disc's recording status and the session and track
// numbers already worked out in the layout. Readiness is checked before the CDB field, so a drive
// without a usable medium reports that first.
ScsiOutcome CEmulatedDrive::ReadDiscInformation(const Cdb& cdb,
                                                std::span<const std::uint8_t>& reply) {
    if (std::optional<ScsiOutcome> notReady = CheckMediumReady()) {
        return *notReady;
    }
    if ((cdb[1] & 0x07) != 0) {
        return InvalidField();  // only standard disc information
    }
    const S_EMULATED_DISC& disc = *m_disc;
    const S_MEDIUM_TRAITS& traits = MediumTraits(disc.kind);
    // The enum value goes onto the wire unchanged in the low two bits of byte 2, so the values of
    // ERecordingStatus must match the MMC disc status codes.
    const auto status = static_cast<std::uint8_t>(disc.status);
    std::uint8_t lastSessionState = 3;  // complete
    if (disc.status == ERecordingStatus::Blank) {
        lastSessionState = 0;
    } else if (disc.status == ERecordingStatus::Incomplete) {
        lastSessionState = 1;
    }

    std::span<std::uint8_t> block = StartReply(34);
    WriteBe16(block, 0, 32);
    // Erasable is bit 4, the session state is bits 3 and 2, the disc status bits 1 and 0. An
    // erasable disc with state 3 and status value 2 gives 0x10 | 0x0C | 0x02 = 0x1E.
    block[2] =
        static_cast<std::uint8_t>((traits.erasable ? 0x10 : 0) | lastSessionState << 2 | status);
    block[3] = m_layout.firstTrack;
    // The session count is split: the low byte goes here and the high byte into byte 9. 300
    // sessions (0x012C) are sent as 0x2C and 0x01.
    block[4] = static_cast<std::uint8_t>(m_layout.sessions);
    block[5] = m_layout.firstTrackLastSession;
    block[6] = m_layout.lastTrackLastSession;
    block[7] = 0x20;  // unrestricted use
    block[9] = static_cast<std::uint8_t>(m_layout.sessions >> 8);
    const bool open =
        disc.status == ERecordingStatus::Blank || disc.status == ERecordingStatus::Incomplete;
    // Bytes 16 and 20 give the lead-in start of the next session and the last possible lead-out
    // start. A disc that takes no more sessions has neither, which all ones express. An open CD
    // gives both as ATIP times, other open media only the lead-out, as a block address.
    if (!open) {
        WriteBe32(block, 16, 0xFFFFFFFF);
        WriteBe32(block, 20, 0xFFFFFFFF);
    } else if (traits.family == EMediaFamily::Cd) {
        PutMsf(block, 16, disc.atipLeadIn);
        PutMsf(block, 20, disc.atipLeadOut);
    } else {
        WriteBe32(block, 20, m_layout.capacity);
    }
    reply = block;
    return ScsiOutcome::Good();
}

// Looks the track up in the layout and describes it in 36 bytes. A blank track reports where
// writing may begin, a recorded one where its data ends.
ScsiOutcome CEmulatedDrive::ReadTrackInformation(const Cdb& cdb,
                                                 std::span<const std::uint8_t>& reply) {
    if (std::optional<ScsiOutcome> notReady = CheckMediumReady()) {
        return *notReady;
    }
    // The result points into m_layout, so the layout must not change while the reply is being
    // built.
    const S_LAYOUT_TRACK* track = AddressedTrack(m_layout, cdb[1] & 0x03, ReadBe32(cdb, 2));
    if (track == nullptr) {
        return InvalidField();
    }
    const bool data = (track->control & kControlDataTrack) != 0;
    std::span<std::uint8_t> block = StartReply(36);
    WriteBe16(block, 0, 34);
    block[2] = track->number;
    block[3] = static_cast<std::uint8_t>(track->session);
    block[5] = track->control & 0x0F;
    // Bit 6 marks a blank track and the low four bits are the data mode: 1 for a data track, 0xF
    // where no mode applies.
    block[6] = track->blank ? 0x4F : (data ? 0x01 : 0x0F);
    // Validity flags for two address fields: 0x01 covers the next writable address at 12, 0x02 the
    // last recorded address at 28.
    block[7] = track->blank ? 0x01 : (MediumTraits(m_disc->kind).recordable ? 0x02 : 0x00);
    WriteBe32(block, 8, track->start);
    // Nothing is written in a blank track yet, so the next writable address is its start and the
    // free blocks are its whole length. A recorded track with start 1000 and length 500 ends at
    // 1499. The length test keeps an empty track from reporting an address before its own start.
    if (track->blank) {
        WriteBe32(block, 12, track->start);
        WriteBe32(block, 16, track->length);
    } else if (track->length != 0) {
        WriteBe32(block, 28, track->start + track->length - 1);
    }
    WriteBe32(block, 24, track->length);
    block[33] = static_cast<std::uint8_t>(track->session >> 8);
    reply = block;
    return ScsiOutcome::Good();
}

// Serves three formats: ATIP, session information and the plain table of contents. The last two
// work on the recorded tracks only, and bit 1 of CDB byte 1 chooses between MSF times and block
// addresses for them.
ScsiOutcome CEmulatedDrive::ReadToc(const Cdb& cdb, std::span<const std::uint8_t>& reply) {
    if (std::optional<ScsiOutcome> notReady = CheckMediumReady()) {
        return *notReady;
    }
    const bool msf = (cdb[1] & 0x02) != 0;
    const std::uint8_t format = cdb[2] & 0x0F;
    const S_EMULATED_DISC& disc = *m_disc;

    // Must come before the test for recorded tracks: a blank CD-R has no table of contents but
    // does have an ATIP.
    if (format == wire::kTocFormatAtip) {  // only recordable CDs have one
        if (disc.kind != EMediaKind::CdR && disc.kind != EMediaKind::CdRw) {
            return InvalidField();
        }
        std::span<std::uint8_t> block = StartReply(28);
        WriteBe16(block, 0, 26);
        block[4] = 0x50;  // indicative target writing power
        block[6] = disc.kind == EMediaKind::CdRw ? 0x40 : 0x00;
        block[8] = disc.atipLeadIn.minutes;
        block[9] = disc.atipLeadIn.seconds;
        block[10] = disc.atipLeadIn.frames;
        block[12] = disc.atipLeadOut.minutes;
        block[13] = disc.atipLeadOut.seconds;
        block[14] = disc.atipLeadOut.frames;
        reply = block;
        return ScsiOutcome::Good();
    }
    // This also protects the calls to back() and front() below. They rely on a non-zero
    // lastRecordedTrack meaning that the layout has at least one track that is not blank.
    if (m_layout.lastRecordedTrack == 0) {
        return InvalidField();  // nothing recorded: no table of contents
    }
    // Leaves out the open track at the end. With tracks 1 and 2 recorded and 3 blank, the span
    // holds two tracks and last is number 2. Only the final track is tested, so a blank one must
    // not stand earlier in the list.
    const std::span<const S_LAYOUT_TRACK> tracks =
        std::span(m_layout.tracks)
            .first(m_layout.tracks.size() - (m_layout.tracks.back().blank ? 1 : 0));
    const S_LAYOUT_TRACK& last = tracks.back();

    if (format == 1) {  // session information
        const S_LAYOUT_TRACK* first = &tracks.front();
        // Finds the first track of the last session. The last track belongs to that session
        // itself, so the search always succeeds.
        for (const S_LAYOUT_TRACK& track : tracks) {
            if (track.session == last.session) {
                first = &track;
                break;
            }
        }
        std::span<std::uint8_t> block = StartReply(12);
        WriteBe16(block, 0, 10);
        block[2] = 1;
        block[3] = static_cast<std::uint8_t>(last.session);
        // The high nibble is the ADR value 1 and the low nibble the control bits, so a control of
        // 4 gives 0x14. The table of contents below uses the same packing.
        block[5] = static_cast<std::uint8_t>(0x10 | (first->control & 0x0F));
        block[6] = first->number;
        PutAddress(block, 8, first->start, msf);
        reply = block;
        return ScsiOutcome::Good();
    }
    if (format != 0) {
        return InvalidField();
    }
    const std::uint8_t startTrack = cdb[6];
    std::size_t firstIndex = 0;
    // 0xAA asks for the lead-out alone. It has to be tested before the range check, which would
    // reject it as a number above the last track. No track is then listed and the reply is 12
    // bytes long.
    if (startTrack == 0xAA) {
        firstIndex = tracks.size();
    } else if (startTrack > last.number) {
        return InvalidField();
    } else {
        // Relies on ascending track numbers. A start of 0, or any number below the first track,
        // lists everything.
        while (firstIndex < tracks.size() && tracks[firstIndex].number < startTrack) {
            ++firstIndex;
        }
    }
    // With three tracks and a start of 2, firstIndex is 1 and count is 3: tracks 2 and 3 and the
    // lead-out. The reply is 28 bytes long and its length field says 26.
    const std::size_t count = tracks.size() - firstIndex + 1;  // and the lead-out
    std::span<std::uint8_t> block = StartReply(4 + 8 * count);
    WriteBe16(block, 0, static_cast<std::uint16_t>(2 + 8 * count));
    // First and last describe the whole disc, whichever start track was asked for.
    block[2] = tracks.front().number;
    block[3] = last.number;
    std::size_t offset = 4;
    for (std::size_t i = firstIndex; i < tracks.size(); ++i, offset += 8) {
        block[offset + 1] = static_cast<std::uint8_t>(0x10 | (tracks[i].control & 0x0F));
        block[offset + 2] = tracks[i].number;
        PutAddress(block, offset + 4, tracks[i].start, msf);
    }
    // After the loop, offset stands at the slot behind the last listed track. The lead-out starts
    // right where that last track ends and takes over its control bits.
    block[offset + 1] = static_cast<std::uint8_t>(0x10 | (last.control & 0x0F));
    block[offset + 2] = 0xAA;
    PutAddress(block, offset + 4, last.start + last.length, msf);
    reply = block;
    return ScsiOutcome::Good();
}

// Checks go from general to specific: media type, readiness, disc family, then the format. The
// layer matters only for format 0x00, so the other formats accept any layer number.
ScsiOutcome CEmulatedDrive::ReadDiscStructure(const Cdb& cdb,
                                              std::span<const std::uint8_t>& reply) {
    const std::uint8_t mediaType = cdb[1] & 0x0F;
    const std::uint8_t layer = cdb[6];
    const std::uint8_t format = cdb[7];
    if (mediaType > 1) {
        return InvalidField();
    }
    if (std::optional<ScsiOutcome> notReady = CheckMediumReady()) {
        return *notReady;
    }
    const S_EMULATED_DISC& disc = *m_disc;
    const S_MEDIUM_TRAITS& traits = MediumTraits(disc.kind);
    const EMediaFamily wanted = mediaType == 0 ? EMediaFamily::Dvd : EMediaFamily::Bd;
    // Media type 0 stands for DVD and 1 for BD, so a CD is refused as incompatible with either.
    if (traits.family != wanted) {
        return IncompatibleMedium();
    }
    if (format == 0xC0) {  // write protection status
        std::span<std::uint8_t> block = StartReply(8);
        WriteBe16(block, 0, 6);
        block[4] = disc.writeProtected ? 0x08 : 0x00;  // media specific write inhibit
        reply = block;
        return ScsiOutcome::Good();
    }
    // For a BD this format falls through to the invalid field below. A DVD whose id is kept
    // elsewhere is reported as an incompatible medium instead.
    if (format == 0x0E && wanted == EMediaFamily::Dvd) {  // pre-recorded information
        if (traits.mediaIdPlace != EMediaIdPlace::PreRecorded) {
            return IncompatibleMedium();
        }
        std::span<std::uint8_t> block = StartReply(44);
        WritePreRecordedInformation(block, disc.mediaId);
        reply = block;
        return ScsiOutcome::Good();
    }
    if (format != 0x00) {
        return InvalidField();
    }
    // Layers count from zero: a disc with two accepts 0 and 1. Both get the same reply, since the
    // layer is not passed on to the writers.
    if (layer >= disc.layers) {
        return InvalidField();
    }
    if (wanted == EMediaFamily::Dvd) {
        std::span<std::uint8_t> block = StartReply(4 + 2048);
        WritePhysicalFormat(block, disc, traits, m_layout.capacity);
        reply = block;
        return ScsiOutcome::Good();
    }
    std::span<std::uint8_t> block = StartReply(4 + 4096);
    WriteDiscInformationUnit(block, disc, traits);
    reply = block;
    return ScsiOutcome::Good();
}

namespace {

// Profiles the drive can play or write, highest first as drives list them.
constexpr std::array<std::uint16_t, 15> kSupportedProfiles{0x0043, 0x0041, 0x0040, 0x002B, 0x001B,
                                                           0x001A, 0x0015, 0x0014, 0x0013, 0x0012,
                                                           0x0011, 0x0010, 0x000A, 0x0009, 0x0008};

// Conditions under which a feature counts as current. The table below names one per feature and
// IsCurrent evaluates it against the loaded disc, so a new value needs a case there or it is never
// current.
enum EFeatureRule : std::uint8_t {
    kAlways,
    kCdLoaded,
    kDvdLoaded,
    kBdLoaded,
    kReadable,
    kRandomWritable,
    kIncremental,
    kFormattable,
    kDefectManaged,
    kRestrictedOverwrite,
    kCdRw,
    kCdRecordable,
    kDvdPlusRw,
    kDvdPlusR,
    kDvdDashR,
    kDvdPlusRDual,
    kBdWritable,
};

// One row of the feature table, holding what goes into the 4-byte descriptor header and the rule
// for its current bit.
struct S_FEATURE {
    std::uint16_t code;
    std::uint8_t version;
    // Set only on the kAlways rows. The two belong together, because a persistent feature is one
    // that is always current.
    bool persistent;
    std::uint8_t length;  // additional length
    EFeatureRule rule;
};

// Descriptors are sent in table order, so the codes must stay ascending. The array size must equal
// the number of rows: a larger one would add zeroed rows, which read as feature 0x0000 with
// kAlways. Each length must cover the payload that GetConfiguration writes for that code.
constexpr std::array<S_FEATURE, 23> kFeatures{{
    {0x0000, 0, true, static_cast<std::uint8_t>(4 * kSupportedProfiles.size()),
     kAlways},                                    // profile list
    {0x0001, 2, true, 8, kAlways},                // core
    {0x0002, 1, true, 4, kAlways},                // morphing
    {0x0003, 0, true, 4, kAlways},                // removable medium
    {0x0010, 0, false, 8, kReadable},             // random readable
    {0x001D, 0, false, 0, kCdLoaded},             // multi-read
    {0x001E, 2, false, 4, kCdLoaded},             // CD read
    {0x001F, 1, false, 4, kDvdLoaded},            // DVD read
    {0x0020, 1, false, 12, kRandomWritable},      // random writable
    {0x0021, 1, false, 4, kIncremental},          // incremental streaming
    {0x0023, 1, false, 4, kFormattable},          // formattable
    {0x0024, 1, false, 4, kDefectManaged},        // hardware defect management
    {0x0026, 0, false, 0, kRestrictedOverwrite},  // restricted overwrite
    {0x0027, 0, false, 4, kCdRw},                 // CD-RW CAV write
    {0x002A, 1, false, 4, kDvdPlusRw},            // DVD+RW
    {0x002B, 0, false, 4, kDvdPlusR},             // DVD+R
    {0x002D, 2, false, 4, kCdRecordable},         // CD track at once
    {0x002E, 1, false, 4, kCdRecordable},         // CD mastering
    {0x002F, 2, false, 4, kDvdDashR},             // DVD-R/-RW write
    {0x003B, 0, false, 4, kDvdPlusRDual},         // DVD+R dual layer
    {0x0040, 1, false, 28, kBdLoaded},            // BD read
    {0x0041, 1, false, 20, kBdWritable},          // BD write
    {0x0100, 0, true, 0, kAlways},                // power management
}};

// Without a disc only the kAlways features are current. That early return also makes it valid to
// read the kind and traits below.
bool IsCurrent(EFeatureRule rule, const S_EMULATED_DISC* disc) {
    if (rule == kAlways) {
        return true;
    }
    if (disc == nullptr) {
        return false;
    }
    const S_MEDIUM_TRAITS& traits = MediumTraits(disc->kind);
    const EMediaKind kind = disc->kind;
    switch (rule) {
        case kCdLoaded:
            return traits.family == EMediaFamily::Cd;
        case kDvdLoaded:
            return traits.family == EMediaFamily::Dvd;
        case kBdLoaded:
            return traits.family == EMediaFamily::Bd;
        case kReadable:
            return disc->status != ERecordingStatus::Blank;
        case kRandomWritable:
        case kDefectManaged:
            return kind == EMediaKind::DvdRam || kind == EMediaKind::BdRe;
        case kIncremental:
            // DVD-RW is written sequentially only while it is not in restricted overwrite mode, so
            // this rule and kRestrictedOverwrite never both hold for such a disc.
            return kind == EMediaKind::CdR || kind == EMediaKind::CdRw ||
                   kind == EMediaKind::DvdR ||
                   (kind == EMediaKind::DvdRw && !disc->restrictedOverwrite);
        case kFormattable:
            return kind == EMediaKind::DvdPlusRw || kind == EMediaKind::DvdRw ||
                   kind == EMediaKind::DvdRam || kind == EMediaKind::BdR ||
                   kind == EMediaKind::BdRe;
        case kRestrictedOverwrite:
            return disc->restrictedOverwrite;
        case kCdRw:
            return kind == EMediaKind::CdRw;
        case kCdRecordable:
            return kind == EMediaKind::CdR || kind == EMediaKind::CdRw;
        case kDvdPlusRw:
            return kind == EMediaKind::DvdPlusRw;
        case kDvdPlusR:
            return kind == EMediaKind::DvdPlusR;
        case kDvdDashR:
            return kind == EMediaKind::DvdR || kind == EMediaKind::DvdRw;
        case kDvdPlusRDual:
            // A dual layer DVD+R meets this rule and kDvdPlusR as well, so both features are
            // current for it.
            return kind == EMediaKind::DvdPlusR && disc->layers > 1;
        case kBdWritable:
            return kind == EMediaKind::BdR || kind == EMediaKind::BdRe;
        default:
            return false;
    }
}

}  // namespace

// Answers even without a medium, unlike the disc queries. It walks the feature table, skips what
// the request does not ask for and appends one descriptor for each feature left.
ScsiOutcome CEmulatedDrive::GetConfiguration(const Cdb& cdb, std::span<const std::uint8_t>& reply) {
    const std::uint8_t requestType = cdb[1] & 0x03;
    const std::uint16_t startFeature = ReadBe16(cdb, 2);
    if (requestType == 3) {
        return InvalidField();
    }
    // A medium that is not ready is no error here. It counts as no disc, which clears the current
    // bit of all features that depend on one.
    const bool ready = !CheckMediumReady().has_value();
    const S_EMULATED_DISC* disc = ready ? &*m_disc : nullptr;
    const std::uint16_t profile = disc != nullptr ? CurrentProfile(*disc) : kProfileNone;

    // Room for the largest possible reply: 8 header bytes, 23 descriptor headers of 4 and 192
    // bytes of payload make 292. Narrower requests use only the front of the block.
    std::size_t total = 8;
    for (const S_FEATURE& feature : kFeatures) {
        total += 4 + feature.length;
    }
    std::span<std::uint8_t> block = StartReply(total);
    WriteBe16(block, 6, profile);
    std::size_t offset = 8;
    for (const S_FEATURE& feature : kFeatures) {
        const bool current = IsCurrent(feature.rule, disc);
        // Type 0 takes every feature from the start code upwards, type 1 only the current ones
        // among them, type 2 just the one with that code. If type 2 names a code that is not in
        // the table, the header is sent alone.
        if (feature.code < startFeature || (requestType == 1 && !current) ||
            (requestType == 2 && feature.code != startFeature)) {
            continue;
        }
        std::span<std::uint8_t> descriptor = block.subspan(offset, 4 + feature.length);
        WriteBe16(descriptor, 0, feature.code);
        // The version sits above the persistent bit and the current bit. The core feature, with
        // version 2, gives 8 | 2 | 1 = 0x0B.
        descriptor[2] = static_cast<std::uint8_t>(feature.version << 2 |
                                                  (feature.persistent ? 0x02 : 0) | Flag(current));
        descriptor[3] = feature.length;
        switch (feature.code) {
            case 0x0000:
                // Four bytes per profile: the number, then a flag on the one that matches the
                // loaded disc.
                for (std::size_t i = 0; i < kSupportedProfiles.size(); ++i) {
                    WriteBe16(descriptor, 4 + 4 * i, kSupportedProfiles[i]);
                    descriptor[6 + 4 * i] = Flag(kSupportedProfiles[i] == profile);
                }
                break;
            case 0x0001:
                WriteBe32(descriptor, 4, 0x00000002);  // ATAPI
                descriptor[8] = 0x01;                  // device busy event
                break;
            case 0x0002:
                descriptor[4] = 0x02;  // operational change request
                break;
            case 0x0003:
                descriptor[4] = 0x29;  // tray, eject, lock
                break;
            case 0x0010:
                WriteBe32(descriptor, 4, 2048);
                WriteBe16(descriptor, 8, 16);
                descriptor[10] = 0x01;
                break;
            case 0x0020:
                // The last addressable block, not the block count. This descriptor is also sent
                // when the feature is not current, so the missing disc has to be handled here.
                WriteBe32(descriptor, 4, disc != nullptr ? m_layout.capacity - 1 : 0);
                WriteBe32(descriptor, 8, 2048);
                WriteBe16(descriptor, 12, 16);
                break;
            default:
                break;
        }
        offset += descriptor.size();
    }
    // The length leaves out its own four bytes, so a full reply of 292 says 288 and a header alone
    // says 4. It can be written only now, when the number of descriptors is known.
    WriteBe32(block, 0, static_cast<std::uint32_t>(offset - 4));
    reply = block.first(offset);
    return ScsiOutcome::Good();
}

}  // namespace emu
