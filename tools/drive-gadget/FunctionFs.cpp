// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/drive-gadget/FunctionFs.h"

#include <fcntl.h>
#include <linux/usb/ch9.h>
#include <linux/usb/functionfs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/files/Files.h"

namespace gadget {

namespace {

// The first cast keeps the low byte, so 0x0409 is stored as 09 04.
void PutLe16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// The low half goes first, which together with PutLe16 gives four bytes in little-endian order.
void PutLe32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    PutLe16(out, static_cast<std::uint16_t>(value));
    PutLe16(out, static_cast<std::uint16_t>(value >> 16));
}

// Overwrites four bytes that must already be in the vector. It fills in a block's length once
// everything after it has been added.
void SetLe32(std::vector<std::uint8_t>& out, std::size_t offset, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) {
        out[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// The interface and its two endpoints at one speed (endpoint descriptors without the audio
// fields, as FunctionFS takes them).
void PutInterface(std::vector<std::uint8_t>& out, std::uint16_t maxPacket) {
    // In order: size, type, interface number 0, alternate setting 0, two endpoints, class,
    // subclass, protocol and string index. The endpoint count must match the loop below.
    const std::uint8_t interface[] = {
        USB_DT_INTERFACE_SIZE,
        USB_DT_INTERFACE,
        0,
        0,
        2,
        USB_CLASS_MASS_STORAGE,
        0x06,  // SCSI transparent command set
        0x50,  // Bulk-Only Transport
        1,     // string 1 names it
    };
    out.insert(out.end(), std::begin(interface), std::end(interface));
    // The addresses come out as 0x81 and 0x02. Their order decides which file serves which
    // endpoint: IN is first and becomes ep1, OUT becomes ep2, as Open expects.
    for (const std::uint8_t address :
         {std::uint8_t{1 | USB_DIR_IN}, std::uint8_t{2 | USB_DIR_OUT}}) {
        // Four bytes here, two for the packet size and one for the interval make the 7 bytes that
        // the size field states.
        out.insert(out.end(),
                   {USB_DT_ENDPOINT_SIZE, USB_DT_ENDPOINT, address, USB_ENDPOINT_XFER_BULK});
        PutLe16(out, maxPacket);
        out.push_back(0);  // bInterval
    }
}

// A short count is a failure and the rest is not sent, because FunctionFS takes each block as one
// whole write.
bool WriteAll(int fd, std::span<const std::uint8_t> bytes) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    return written == static_cast<ssize_t>(bytes.size());
}

}  // namespace

// A negative number means that no file is held, which is also the state a move leaves behind.
CFileDescriptor::~CFileDescriptor() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

// Closes the file held so far before taking the other's. The source is left with -1 so that its
// destructor does not close the same file, and the self-check keeps an object from closing its
// own.
CFileDescriptor& CFileDescriptor::operator=(CFileDescriptor&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

// The 20-byte header is followed by 9 + 7 + 7 = 23 bytes for each speed, 66 bytes in all.
std::vector<std::uint8_t> BuildDescriptorBlock() {
    std::vector<std::uint8_t> block;
    PutLe32(block, FUNCTIONFS_DESCRIPTORS_MAGIC_V2);
    PutLe32(block, 0);  // length, set below
    // The kernel reads one count for each speed flag set here, full speed before high speed. The
    // counts and the descriptor sets that follow must keep that order and number.
    PutLe32(block, FUNCTIONFS_HAS_FS_DESC | FUNCTIONFS_HAS_HS_DESC);
    PutLe32(block, 3);  // descriptors at full speed
    PutLe32(block, 3);  // and at high speed
    PutInterface(block, 64);
    PutInterface(block, kHighSpeedBulkPacket);
    // The length at offset 4 covers the whole block, header included, so it can be set only when
    // both interfaces are in.
    SetLe32(block, 4, static_cast<std::uint32_t>(block.size()));
    return block;
}

std::vector<std::uint8_t> BuildStringBlock(const std::string& interfaceName) {
    std::vector<std::uint8_t> block;
    PutLe32(block, FUNCTIONFS_STRINGS_MAGIC);
    PutLe32(block, 0);       // length, set below
    PutLe32(block, 1);       // strings per language
    PutLe32(block, 1);       // languages
    PutLe16(block, 0x0409);  // English (United States)
    block.insert(block.end(), interfaceName.begin(), interfaceName.end());
    // The kernel looks for this zero to find the end of the string. An empty name still gets one
    // and makes a block of 19 bytes.
    block.push_back(0);
    SetLe32(block, 4, static_cast<std::uint32_t>(block.size()));
    return block;
}

// The order is fixed by FunctionFS: descriptors, then strings, then the endpoint files. The first
// step that fails ends the call with false and a text in error; files opened before it stay with
// their members.
bool CFunctionFs::Open(const std::filesystem::path& folder, const std::string& interfaceName,
                       std::string& error) {
    auto fail = [&](const std::string& what) {
        error = what + ": " + platform::ErrorText(errno);
        return false;
    };
    // This descriptor is kept after the setup, because NextControlEvent reads events from it and
    // answers requests on it.
    m_ep0 = CFileDescriptor(::open((folder / "ep0").c_str(), O_RDWR | O_CLOEXEC));
    if (!m_ep0.IsOpen()) {
        return fail((folder / "ep0").string());
    }
    if (!WriteAll(m_ep0.Get(), BuildDescriptorBlock())) {
        return fail("writing the descriptors to " + (folder / "ep0").string());
    }
    // The name becomes string 1, the index that the interface descriptor refers to.
    if (!WriteAll(m_ep0.Get(), BuildStringBlock(interfaceName))) {
        return fail("writing the strings to " + (folder / "ep0").string());
    }
    // The endpoint files exist once the kernel took the descriptors, numbered in their order.
    m_in = CFileDescriptor(::open((folder / "ep1").c_str(), O_RDWR | O_CLOEXEC));
    if (!m_in.IsOpen()) {
        return fail((folder / "ep1").string());
    }
    // The second endpoint listed is OUT, so the bytes the host sends are read from ep2.
    m_out = CFileDescriptor(::open((folder / "ep2").c_str(), O_RDWR | O_CLOEXEC));
    if (!m_out.IsOpen()) {
        return fail((folder / "ep2").string());
    }
    return true;
}

// Hands out one event per call and blocks in the read when none is stored. True with None means
// there is nothing for the caller to do; false means that reading ep0 failed. A failed answer to a
// request leaves a text in error but still returns true.
bool CFunctionFs::NextControlEvent(EControlEvent& event, std::string& error) {
    event = EControlEvent::None;
    // One read can bring several events. They are handed out in order, and ep0 is read again only
    // when all of them are used up.
    if (m_nextEvent >= m_events.size()) {
        m_events.assign(4 * sizeof(usb_functionfs_event), 0);
        const ssize_t count = ::read(m_ep0.Get(), m_events.data(), m_events.size());
        if (count < 0) {
            // Without this the zeros assigned above would be taken for events by the next call.
            m_events.clear();
            m_nextEvent = 0;
            if (errno == EINTR) {
                return true;
            }
            error = std::string("reading ep0: ") + platform::ErrorText(errno);
            return false;
        }
        // Keeps whole events only. With 12-byte events, a count of 30 loses its last 6 bytes and
        // leaves two events.
        m_events.resize(static_cast<std::size_t>(count) - count % sizeof(usb_functionfs_event));
        m_nextEvent = 0;
        if (m_events.empty()) {
            return true;
        }
    }
    usb_functionfs_event raw{};
    // The buffer is plain bytes, so the event is copied into a proper object instead of being read
    // through a cast pointer.
    std::memcpy(&raw, m_events.data() + m_nextEvent, sizeof raw);
    m_nextEvent += sizeof raw;

    switch (raw.type) {
        case FUNCTIONFS_ENABLE:
            event = EControlEvent::Enabled;
            return true;
        // Either way the endpoints are no longer in use, so the caller gets the same event for
        // both.
        case FUNCTIONFS_DISABLE:
        case FUNCTIONFS_UNBIND:
            event = EControlEvent::Disabled;
            return true;
        case FUNCTIONFS_SETUP:
            break;
        default:  // BIND, SUSPEND, RESUME: nothing to do
            return true;
    }

    const usb_ctrlrequest& setup = raw.u.setup;
    // The top bit of bRequestType gives the direction of the data stage and two further bits the
    // type. Both are compared along with the request number, since the same number can mean
    // something else in another class or direction.
    const bool in = (setup.bRequestType & USB_DIR_IN) != 0;
    const bool classRequest = (setup.bRequestType & USB_TYPE_MASK) == USB_TYPE_CLASS;
    // The answer is the highest LUN number and not a count, so 0 stands for a single unit.
    if (classRequest && in && setup.bRequest == 0xFE) {  // GET MAX LUN
        const std::uint8_t maxLun = 0;
        if (::write(m_ep0.Get(), &maxLun, 1) != 1) {
            error = std::string("answering GET MAX LUN: ") + platform::ErrorText(errno);
        }
        return true;
    }
    if (classRequest && !in && setup.bRequest == 0xFF) {  // Bulk-Only Mass Storage Reset
        // A read of no bytes ends the status stage of a request without data.
        if (::read(m_ep0.Get(), nullptr, 0) < 0) {
            error = std::string("acknowledging the reset: ") + platform::ErrorText(errno);
        }
        // Set even when the acknowledgement failed, so the caller still learns that the host asked
        // for a reset.
        event = EControlEvent::BulkReset;
        return true;
    }
    // FunctionFS stalls the request when ep0 is used against its direction.
    std::uint8_t none = 0;
    // An IN request would be answered with a write, so the read stalls it; an OUT request is the
    // reverse. The host sees the stall as a request the device does not support.
    if (in) {
        (void)::read(m_ep0.Get(), &none, 0);
    } else {
        (void)::write(m_ep0.Get(), &none, 0);
    }
    return true;
}

// Takes bytes from the host through the OUT endpoint. The result is the number read, which may be
// less than the buffer holds, or -1 with the reason in errno.
long CFunctionFs::Read(std::span<std::uint8_t> buffer) {
    return ::read(m_out.Get(), buffer.data(), buffer.size());
}

// Sends bytes to the host through the IN endpoint, with the same kind of result as Read.
long CFunctionFs::Write(std::span<const std::uint8_t> buffer) {
    return ::write(m_in.Get(), buffer.data(), buffer.size());
}

// The result is ignored because the read reports an error even when the halt worked.
void CFunctionFs::HaltIn() {
    // A read of an IN endpoint halts it.
    std::uint8_t none = 0;
    (void)::read(m_in.Get(), &none, 0);
}

// The size depends on the speed the host connected at, 64 or 512 bytes here, so it is asked of the
// kernel and not fixed.
std::size_t CFunctionFs::InPacketSize() const {
    usb_endpoint_descriptor descriptor{};
    // The kernel has no current descriptor to give while the endpoint is not enabled; the
    // high-speed size then stands in.
    if (::ioctl(m_in.Get(), FUNCTIONFS_ENDPOINT_DESC, &descriptor) != 0 ||
        descriptor.wMaxPacketSize == 0) {
        return kHighSpeedBulkPacket;
    }
    // The low 11 bits hold the packet size, and the bits above them have another use at high
    // speed.
    return descriptor.wMaxPacketSize & 0x7FF;
}

}  // namespace gadget
