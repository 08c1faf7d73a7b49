// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/scsi/ScsiCapture.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>

#include "platform/files/Files.h"
#include "platform/locale/JsonText.h"
#include "platform/scsi/DeviceCatalog.h"
#include "platform/scsi/SystemFacts.h"

namespace platform {
namespace {

using json = nlohmann::ordered_json;

// Turns SCSI traffic into a capture of JSON lines and reads such lines back. CScsiRecording::Start
// opens the target, writes a header describing the system and its drives, and puts
// CRecordingBackend in front of the backend in use. From then on each command goes through to the
// inner backend first, and its result is formatted and appended as one line; refused opens get
// lines of their own. The Parse functions check the same fields that the Format functions write,
// so a key or range changed on one side has to change on the other. One mutex guards the
// handle-to-letter map, the line count and the failure text, and the first write failure stops the
// recording while commands keep flowing.
constexpr const char* kCaptureKind = "halvern-drive capture";
constexpr char kHexDigits[] = "0123456789ABCDEF";
// A header holds objects in a list in an object; no line of ours goes deeper than that.
constexpr int kMaxCaptureDepth = 8;

// Each byte gives its high digit, then its low one: 0xA5 becomes index 10 and index 5, so "A5".
// The bytes 1B 00 come out as "1B 00" when spaced and "1B00" when not; ParseHex reads both forms.
std::string FormatHex(std::span<const std::uint8_t> bytes, bool spaced) {
    std::string text;
    text.reserve(bytes.size() * 3);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (spaced && i > 0) {
            text.push_back(' ');
        }
        text.push_back(kHexDigits[bytes[i] >> 4]);
        text.push_back(kHexDigits[bytes[i] & 0x0F]);
    }
    return text;
}

// Takes lower case as well, although FormatHex writes upper case; -1 marks a character that is no
// hex digit.
int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Hex digits in pairs, blanks between pairs allowed; false for anything else.
bool ParseHex(std::string_view text, std::vector<std::uint8_t>& bytes) {
    // Cleared first so that no earlier content survives. After a false return the vector may still
    // hold the pairs read before the bad one, so callers must not use it then. Empty text is valid
    // and gives no bytes.
    bytes.clear();
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        // A digit left without a partner fails: in "123" the pair "12" is read and the 3 stands
        // alone. "1 2" fails too, since the blank is then taken as the low digit and HexValue
        // gives -1.
        if (i + 1 >= text.size())
            return false;
        const int high = HexValue(text[i]);
        const int low = HexValue(text[i + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
        i += 2;
    }
    return true;
}

// Any value other than in or out is written as "none", which ParseCaptureCommand maps back to
// SCSI_IOCTL_DATA_UNSPECIFIED.
const char* DirectionName(int direction) {
    switch (direction) {
        case SCSI_IOCTL_DATA_OUT:
            return "out";
        case SCSI_IOCTL_DATA_IN:
            return "in";
        default:
            return "none";
    }
}

std::string Dump(const json& value) {
    return DumpJson(value);
}

// A parsed line; a discarded value (null) when it is no JSON object, and error set when it
// nests deeper than any capture line does. The depth is held while parsing, so a hostile line
// of nested arrays is never built (nor copied, nor torn down level by level).
json ParseObject(std::string_view line, std::string& error) {
    error.clear();
    bool tooDeep = false;
    // The last argument, false, turns exceptions off: malformed text yields a discarded value,
    // which fails the is_object test below and comes back as null like any other non-object.
    json value = json::parse(
        line.begin(), line.end(),
        [&tooDeep](int depth, json::parse_event_t event, const json&) {
            // The outermost object starts at depth 0, so eight nested levels (depths 0 to 7) pass
            // and the start of a ninth is rejected. A header needs three: the object, its device
            // list and the entries.
            if ((event == json::parse_event_t::object_start ||
                 event == json::parse_event_t::array_start) &&
                depth >= kMaxCaptureDepth) {
                tooDeep = true;
                return false;  // left out, with all it holds
            }
            // Once the limit is passed, the remaining values are dropped as well, since the result
            // is thrown away anyway.
            return !tooDeep;
        },
        false);
    // Tested before is_object, because dropping values can leave a null that would look like a
    // plain non-object. Callers check error first for the same reason.
    if (tooDeep) {
        error = "nested deeper than " + std::to_string(kMaxCaptureDepth) +
                " levels, as no capture line is";
        return json();
    }
    if (!value.is_object()) {
        return json();
    }
    return value;
}

// Leaves out untouched when the key is missing or holds another type, so callers can ignore the
// result for optional fields and keep the default.
bool GetString(const json& object, const char* key, std::string& out) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return false;
    out = found->get<std::string>();
    return true;
}

// The parser stores a non-negative integer as unsigned, so -1, 1.5 and "1" are all turned down
// here. The maximum is compared in 64 bits before the cast, so a large number is refused instead
// of wrapping: 256 as a status fails against 0xFF. The caller has to pass a maximum that fits T.
// As in GetString, out keeps its value on failure.
template <typename T>
bool GetUnsigned(const json& object, const char* key, T& out, std::uint64_t maximum) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number_unsigned())
        return false;
    const auto value = found->get<std::uint64_t>();
    if (value > maximum)
        return false;
    out = static_cast<T>(value);
    return true;
}

bool GetHex(const json& object, const char* key, std::vector<std::uint8_t>& out) {
    std::string text;
    return GetString(object, key, text) && ParseHex(text, out);
}

// Holds SIGPIPE back on this thread while a line goes to a pipe whose reader may have gone, so
// that the write fails with EPIPE instead of ending the program; a SIGPIPE that the write
// raised is taken away before the signal is let through again.
class CPipeSignalHold {
public:
    explicit CPipeSignalHold(bool active) : m_bActive(active) {
        if (!m_bActive) {
            return;
        }
        sigemptyset(&m_set);
        sigaddset(&m_set, SIGPIPE);
        sigset_t pending;
        // Asked before blocking: a SIGPIPE already pending on the thread or process at this point
        // does not come from our write, and the destructor must leave it there.
        m_bWasPending = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &m_set, &m_previous);
    }
    ~CPipeSignalHold() {
        if (!m_bActive) {
            return;
        }
        // Waits with a zero timeout, so it takes the pending SIGPIPE if there is one and returns
        // at once otherwise. It must run before the old mask is restored, or the signal would be
        // delivered at that moment. EINTR means another signal interrupted the call, so it is
        // tried again.
        if (m_bBrokenPipe && !m_bWasPending) {
            const timespec now{};
            while (sigtimedwait(&m_set, nullptr, &now) < 0 && errno == EINTR) {
            }
        }
        // Restores the thread's whole earlier mask instead of unblocking SIGPIPE, so a thread that
        // had it blocked before keeps it blocked.
        pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
    }
    // A copy would restore the mask a second time, so each hold belongs to one scope.
    CPipeSignalHold(const CPipeSignalHold&) = delete;
    CPipeSignalHold& operator=(const CPipeSignalHold&) = delete;
    // To be called before the hold goes out of scope, when a write has failed with EPIPE; without
    // it the destructor takes no signal away.
    void TakeBrokenPipe() { m_bBrokenPipe = true; }

private:
    bool m_bActive;
    bool m_bWasPending = false;
    bool m_bBrokenPipe = false;
    sigset_t m_set{};
    sigset_t m_previous{};
};

}  // namespace

// Builds the record from the command and its outcome without touching the device. The sent bytes
// come in separately from data, because the caller copies them before the command runs. For an
// outgoing command both spans must have the same size, as ParseCaptureCommand refuses a line whose
// sent bytes do not match its length.
S_CAPTURE_EXCHANGE MakeCaptureExchange(char letter, const Cdb& cdb, int direction,
                                       std::span<const std::uint8_t> sent,
                                       std::span<const std::uint8_t> data,
                                       const ScsiOutcome& outcome, Milliseconds duration) {
    S_CAPTURE_EXCHANGE exchange;
    exchange.letter = letter;
    exchange.cdb = cdb;
    exchange.direction = direction;
    exchange.length = static_cast<std::uint32_t>(data.size());
    exchange.durationMs = duration.count();
    if (direction == SCSI_IOCTL_DATA_OUT) {
        exchange.sent.assign(sent.begin(), sent.end());
    }
    // A refused command has no SCSI answer, so status, sense and returned bytes keep their
    // defaults and FormatCaptureExchange writes the errno and reason in their place. The reason
    // pointer may be null, which a std::string cannot be built from.
    if (outcome.kind == ScsiOutcome::Kind::Refused) {
        exchange.refused = true;
        exchange.osError = outcome.osError;
        exchange.reason = outcome.reason != nullptr ? outcome.reason : "";
        return exchange;
    }
    if (direction == SCSI_IOCTL_DATA_IN) {
        // A command that ended with another status than GOOD and a residual of zero moved
        // nothing: the kernel reports no residual then, and the caller's buffer stays as it
        // was. Only a residual says that some bytes came before the failure.
        const bool movedNothing = outcome.scsiStatus != kScsiStatusGood && outcome.residual == 0;
        // Residual is the part of the buffer that was not filled: 96 bytes asked with a residual
        // of 60 leaves 36 to record. The min keeps a residual larger than the buffer from wrapping
        // the unsigned subtraction, giving 0 bytes instead. With a failing status, 96 asked and
        // residual 0 records nothing, while residual 60 still records 36.
        const std::size_t moved =
            movedNothing ? 0 : data.size() - std::min<std::size_t>(outcome.residual, data.size());
        exchange.returned.assign(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(moved));
    }
    exchange.status = outcome.scsiStatus;
    // Raw sense is preferred when the outcome carries it. Without it, a failing status still gets
    // the outcome's sense field, and a GOOD status leaves the sense empty.
    if (outcome.rawSenseLength > 0) {
        exchange.sense.assign(outcome.rawSense.begin(),
                              outcome.rawSense.begin() + outcome.rawSenseLength);
    } else if (outcome.scsiStatus != kScsiStatusGood) {
        exchange.sense.assign(outcome.sense.begin(), outcome.sense.end());
    }
    exchange.hostStatus = outcome.hostStatus;
    exchange.driverStatus = outcome.driverStatus;
    return exchange;
}

// Gives one line without its newline, which WriteLine adds. The keys keep the order in which they
// are inserted here, because json is the ordered variant.
std::string FormatCaptureHeader(const S_CAPTURE_HEADER& header) {
    json devices = json::array();
    for (const S_CAPTURE_DEVICE& device : header.devices) {
        devices.push_back({{"letter", std::string(1, device.entry.letter)},
                           {"node", device.entry.node},
                           // null as in list --all --json: no block node beside the one
                           // that carries the commands (none without sg, none emulated)
                           {"blockNode", device.entry.blockNode.empty() ||
                                                 device.entry.blockNode == device.entry.node
                                             ? json(nullptr)
                                             : json(device.entry.blockNode)},
                           {"description", device.entry.description},
                           {"vendor", device.vendor},
                           {"model", device.model},
                           {"revision", device.revision}});
    }
    json line = {{"capture", kCaptureKind},   {"format", kCaptureFormat},
                 {"program", header.program}, {"version", header.version},
                 {"kernel", header.kernel},   {"distribution", header.distribution}};
    // An unknown fact is left out instead of being written as false, so a reader can tell "not
    // known" from "no"; ParseCaptureHeader leaves the optional empty for a missing key.
    if (header.sgModuleLoaded) {
        line["sgModuleLoaded"] = *header.sgModuleLoaded;
    }
    if (header.capSysRawio) {
        line["capSysRawio"] = *header.capSysRawio;
    }
    line["started"] = header.started;
    line["devices"] = devices;
    return Dump(line);
}

// The direction and the refusal decide which keys appear: "sent" with outgoing commands, even
// refused ones, "returned" with incoming ones that were answered, and "refused" in place of
// status, sense, host and driver. ParseCaptureCommand and ParseCaptureAnswer demand the same
// combinations.
std::string FormatCaptureExchange(const S_CAPTURE_EXCHANGE& exchange) {
    json line = {{"letter", std::string(1, exchange.letter)},
                 {"cdb", FormatHex(exchange.cdb, true)},
                 {"direction", DirectionName(exchange.direction)},
                 {"length", exchange.length}};
    if (exchange.direction == SCSI_IOCTL_DATA_OUT) {
        line["sent"] = FormatHex(exchange.sent, false);
    }
    if (exchange.refused) {
        line["refused"] = {{"errno", exchange.osError}, {"reason", exchange.reason}};
    } else {
        if (exchange.direction == SCSI_IOCTL_DATA_IN) {
            line["returned"] = FormatHex(exchange.returned, false);
        }
        line["status"] = exchange.status;
        line["sense"] = FormatHex(exchange.sense, false);
        line["host"] = exchange.hostStatus;
        line["driver"] = exchange.driverStatus;
    }
    line["ms"] = exchange.durationMs;
    return Dump(line);
}

// The "open" key, which holds the node, is what tells this line from an exchange; ParseCaptureOpen
// looks for it by name.
std::string FormatCaptureOpen(const S_CAPTURE_OPEN& open) {
    const AccessProblem& problem = open.problem;
    json line = {{"letter", std::string(1, open.letter)},
                 {"open", problem.node},
                 {"exclusive", open.exclusive},
                 {"refused", {{"errno", problem.osError}}},
                 {"genericNodeMissing", problem.genericNodeMissing},
                 {"vendorCommandsBlocked", problem.vendorCommandsBlocked},
                 {"group", problem.nodeGroup},
                 {"groupMayReadWrite", problem.groupMayReadWrite},
                 {"inGroup", problem.inNodeGroup}};
    // The two device texts go together: foundDevice is written, and later read, when an expected
    // one is there.
    if (!problem.expectedDevice.empty()) {
        line["expectedDevice"] = problem.expectedDevice;
        line["foundDevice"] = problem.foundDevice;
    }
    line["ms"] = open.durationMs;
    return Dump(line);
}

// There are three results: true for an open line, false with an empty error when the line is
// something else, and false with an error when it is an open line with bad content. A caller has
// to look at error before it tries the line as an exchange.
bool ParseCaptureOpen(std::string_view line, S_CAPTURE_OPEN& open, std::string& error) {
    error.clear();
    // A text search spares most lines a full parse here. It can also hit a value, as in
    // {"reason":"open"}, so the key itself is checked after parsing.
    if (line.find("\"open\"") == std::string_view::npos) {
        return false;  // no open line: an exchange, as most are
    }
    const json object = ParseObject(line, error);
    if (!error.empty() || object.is_null() || !object.contains("open")) {
        return false;
    }
    // Reset before filling, so nothing from an earlier line stays. After this point a false return
    // leaves the record partly filled.
    open = S_CAPTURE_OPEN{};
    AccessProblem& problem = open.problem;
    // The line does not carry the operation, so it is set here.
    problem.operation = "open";
    std::string text;
    if (!GetString(object, "letter", text) || text.size() != 1 || text[0] < 'A' || text[0] > 'Z') {
        error = "letter: not a drive letter";
        return false;
    }
    open.letter = text[0];
    // The iterator is compared with end before it is dereferenced; the order of the || terms
    // matters. An errno of 0 is rejected because a refused open must have a cause.
    const auto refused = object.find("refused");
    if (!GetString(object, "open", problem.node) || refused == object.end() ||
        !refused->is_object() || !GetUnsigned(*refused, "errno", problem.osError, 4095) ||
        problem.osError == 0) {
        error = "open: no node or no errno of the refusal";
        return false;
    }
    if (!GetUnsigned(object, "ms", open.durationMs, INT32_MAX)) {
        error = "ms: not a duration";
        return false;
    }
    // A missing or non-boolean flag counts as false and does not fail the line. The group and
    // device texts below are just as optional.
    const auto flag = [&](const char* key, bool& out) {
        const auto found = object.find(key);
        out = found != object.end() && found->is_boolean() && found->get<bool>();
    };
    flag("exclusive", open.exclusive);
    flag("genericNodeMissing", problem.genericNodeMissing);
    flag("vendorCommandsBlocked", problem.vendorCommandsBlocked);
    flag("groupMayReadWrite", problem.groupMayReadWrite);
    flag("inGroup", problem.inNodeGroup);
    GetString(object, "group", problem.nodeGroup);
    if (GetString(object, "expectedDevice", problem.expectedDevice)) {
        GetString(object, "foundDevice", problem.foundDevice);
    }
    return true;
}

// Also the test for whether an existing file may be overwritten: OpenEarlierCapture replaces a
// non-empty file if its first line passes here. Loosening these checks would therefore widen what
// a capture can erase.
bool ParseCaptureHeader(std::string_view line, S_CAPTURE_HEADER& header, std::string& error) {
    const json object = ParseObject(line, error);
    std::string kind;
    if (!error.empty()) {
        return false;
    }
    if (object.is_null() || !GetString(object, "capture", kind) || kind != kCaptureKind) {
        error = "the first line is no capture header";
        return false;
    }
    int format = 0;
    // The format must match exactly, so a capture with a lower or higher number is refused rather
    // than read in part.
    if (!GetUnsigned(object, "format", format, 1000) || format != kCaptureFormat) {
        error = "format: not " + std::to_string(kCaptureFormat);
        return false;
    }
    // Up to here the caller's header is unchanged. The texts that follow are optional and stay
    // empty when absent, while a missing device list or an entry without a letter fails the whole
    // header.
    header = S_CAPTURE_HEADER{};
    GetString(object, "program", header.program);
    GetString(object, "version", header.version);
    GetString(object, "kernel", header.kernel);
    GetString(object, "distribution", header.distribution);
    GetString(object, "started", header.started);
    for (const auto& [key, fact] : {std::pair{"sgModuleLoaded", &header.sgModuleLoaded},
                                    std::pair{"capSysRawio", &header.capSysRawio}}) {
        if (const auto found = object.find(key); found != object.end() && found->is_boolean()) {
            *fact = found->get<bool>();
        }
    }
    const auto devices = object.find("devices");
    if (devices == object.end() || !devices->is_array()) {
        error = "devices: not a list";
        return false;
    }
    for (const json& device : *devices) {
        S_CAPTURE_DEVICE entry;
        std::string letter;
        if (!device.is_object() || !GetString(device, "letter", letter) || letter.size() != 1 ||
            letter[0] < 'A' || letter[0] > 'Z') {
            error = "devices: an entry without a drive letter";
            return false;
        }
        entry.entry.letter = letter[0];
        GetString(device, "node", entry.entry.node);
        // null, or the same node: no block node of its own (as written since)
        GetString(device, "blockNode", entry.entry.blockNode);
        // A null blockNode is no string, so the field stays empty. A line that repeats the node,
        // such as "/dev/sr0" for both, is brought to the same empty form, so both spellings read
        // alike.
        if (entry.entry.blockNode == entry.entry.node) {
            entry.entry.blockNode.clear();
        }
        GetString(device, "description", entry.entry.description);
        GetString(device, "vendor", entry.vendor);
        GetString(device, "model", entry.model);
        GetString(device, "revision", entry.revision);
        header.devices.push_back(std::move(entry));
    }
    return true;
}

namespace {

// The command of an exchange: letter, cdb, direction, length, sent and ms.
bool ParseCaptureCommand(const json& object, S_CAPTURE_EXCHANGE& exchange, std::string& error) {
    std::string text;
    if (!GetString(object, "letter", text) || text.size() != 1 || text[0] < 'A' || text[0] > 'Z') {
        error = "letter: not a drive letter";
        return false;
    }
    exchange.letter = text[0];
    std::vector<std::uint8_t> bytes;
    // The length is checked before the copy below, which writes into the fixed-size cdb and would
    // run past its end with more bytes.
    if (!GetHex(object, "cdb", bytes) || bytes.size() != kCdbLength) {
        error = "cdb: not 12 bytes of hex";
        return false;
    }
    std::copy(bytes.begin(), bytes.end(), exchange.cdb.begin());
    if (!GetString(object, "direction", text) ||
        (text != "in" && text != "out" && text != "none")) {
        error = "direction: not in, out or none";
        return false;
    }
    exchange.direction = text == "in"    ? SCSI_IOCTL_DATA_IN
                         : text == "out" ? SCSI_IOCTL_DATA_OUT
                                         : SCSI_IOCTL_DATA_UNSPECIFIED;
    if (!GetUnsigned(object, "length", exchange.length, UINT32_MAX)) {
        error = "length: not a byte count";
        return false;
    }
    // The sent bytes are required in full: a length of 4 with "0001" is refused, since that is two
    // bytes.
    if (exchange.direction == SCSI_IOCTL_DATA_OUT &&
        (!GetHex(object, "sent", exchange.sent) || exchange.sent.size() != exchange.length)) {
        error = "sent: not the transfer length of hex bytes";
        return false;
    }
    if (!GetUnsigned(object, "ms", exchange.durationMs, INT32_MAX)) {
        error = "ms: not a duration";
        return false;
    }
    return true;
}

// What the command got: a refusal, or returned, status, sense, host and driver.
bool ParseCaptureAnswer(const json& object, S_CAPTURE_EXCHANGE& exchange, std::string& error) {
    // A refusal ends the answer: other answer keys on the line are not looked at. Its errno is
    // required, its reason is optional.
    if (const auto refused = object.find("refused"); refused != object.end()) {
        if (!refused->is_object() || !GetUnsigned(*refused, "errno", exchange.osError, 4095)) {
            error = "refused: no errno";
            return false;
        }
        exchange.refused = true;
        GetString(*refused, "reason", exchange.reason);
        return true;
    }
    // Fewer bytes than the length are normal, because a drive may return less than was asked; more
    // would not fit the buffer of the recorded command. This relies on direction and length being
    // set by ParseCaptureCommand already.
    if (exchange.direction == SCSI_IOCTL_DATA_IN &&
        (!GetHex(object, "returned", exchange.returned) ||
         exchange.returned.size() > exchange.length)) {
        error = "returned: not at most the transfer length of hex bytes";
        return false;
    }
    // All four keys must be present, but sense may be empty, as it is after a GOOD command without
    // raw sense.
    if (!GetUnsigned(object, "status", exchange.status, 0xFF) ||
        !GetHex(object, "sense", exchange.sense) || exchange.sense.size() > kRawSenseCapacity ||
        !GetUnsigned(object, "host", exchange.hostStatus, 0xFFFF) ||
        !GetUnsigned(object, "driver", exchange.driverStatus, 0xFFFF)) {
        error = "status, sense, host or driver missing or out of range";
        return false;
    }
    return true;
}

}  // namespace

bool ParseCaptureExchange(std::string_view line, S_CAPTURE_EXCHANGE& exchange, std::string& error) {
    const json object = ParseObject(line, error);
    if (!error.empty()) {
        return false;
    }
    if (object.is_null()) {
        error = "not a JSON object";
        return false;
    }
    // Clears what an earlier line left. The command is parsed before the answer, whose checks use
    // its direction and length, and the && skips the answer when the command is bad.
    exchange = S_CAPTURE_EXCHANGE{};
    return ParseCaptureCommand(object, exchange, error) &&
           ParseCaptureAnswer(object, exchange, error);
}

// One readable line per command, with "-" for a letter of 0. Trailing zero bytes of outgoing data
// are cut but the full count is printed: for letter D and the bytes 00 01 00 00 the line starts
// with "D: ", and ends in "out 4 data=00 01". Data of zeros alone, or none, shows as "data=-".
std::string DescribeCaptureCommand(char letter, const Cdb& cdb, int direction,
                                   std::span<const std::uint8_t> data) {
    const std::span<const std::uint8_t> sent = data;
    std::string text(1, letter != 0 ? letter : '-');
    text += ": " + FormatHex(cdb, true) + " " + DirectionName(direction) + " " +
            std::to_string(direction == SCSI_IOCTL_DATA_UNSPECIFIED ? 0 : sent.size());
    if (direction == SCSI_IOCTL_DATA_OUT) {
        std::size_t used = sent.size();
        while (used > 0 && sent[used - 1] == 0) {
            --used;
        }
        text += " data=";
        text += used == 0 ? "-" : FormatHex(sent.first(used), true);
    }
    return text;
}

// A negative number stands for no descriptor, so a failed open can be stored in the object and
// destroyed without a close.
CFileDescriptor::~CFileDescriptor() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

namespace {

// What a refused capture file is told about the files a capture may go to.
constexpr const char* kCaptureTargets =
    "; a capture goes to a new file, an earlier capture, a FIFO, a terminal or /dev/null";

// A new file at path, when there is none: O_EXCL follows no link and takes nothing that appeared
// meanwhile. nullopt when path exists (link is its lstat then); else the new file, or -1 with
// reason.
std::optional<int> CreateIfMissing(const std::string& path, struct stat& link,
                                   std::string& reason) {
    if (::lstat(path.c_str(), &link) == 0) {
        return std::nullopt;
    }
    if (errno != ENOENT) {
        reason = ErrorText(errno);
        return -1;
    }
    // The file can appear between the lstat and this open. O_EXCL then fails with EEXIST, and the
    // second lstat fills link so that the caller treats the path as an existing one. O_NOCTTY
    // keeps a terminal from becoming the controlling one.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd >= 0 || errno != EEXIST) {
        if (fd < 0) {
            reason = ErrorText(errno);
        }
        return fd;
    }
    if (::lstat(path.c_str(), &link) != 0) {
        reason = ErrorText(errno);
        return -1;
    }
    return std::nullopt;
}

// Why the file info is one that the run reads, or empty.
std::string InUseReason(const struct stat& info, const std::vector<S_FILE_IN_USE>& inUse) {
    for (const S_FILE_IN_USE& file : inUse) {
        struct stat used {};
        if (!file.path.empty() && ::stat(file.path.c_str(), &used) == 0 &&
            used.st_dev == info.st_dev && used.st_ino == info.st_ino) {
            return "is " + file.what + "; a capture never replaces it";
        }
    }
    return {};
}

// The regular file at path (info), emptied: only an earlier capture is replaced, as a save
// replaces only its own files. -1 with reason when it is refused.
int OpenEarlierCapture(const std::string& path, const struct stat& link, const struct stat& info,
                       std::vector<std::string>& notes, std::string& reason) {
    // Opened without O_TRUNC, because the content has to be checked before anything is erased.
    // O_NONBLOCK keeps the open from hanging if a FIFO has taken the file's place since it was
    // examined.
    CFileDescriptor file(::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat opened {};
    if (file.Get() < 0) {
        reason = ErrorText(errno);
        return -1;
    }
    // Compares the open descriptor with the file that OpenCaptureFile examined and checked against
    // the files in use; without this, a file swapped in between would escape those checks.
    if (::fstat(file.Get(), &opened) != 0 || opened.st_dev != info.st_dev ||
        opened.st_ino != info.st_ino) {
        reason = "was replaced while it was opened";
        return -1;
    }
    if (opened.st_size > 0) {
        std::string first(4096, '\0');
        // Reading at a fixed offset leaves the file position at 0, so the new header starts at the
        // beginning after the truncation. A failed read gives an empty text, which is no header,
        // so the file is refused and kept.
        const ssize_t length = ::pread(file.Get(), first.data(), first.size(), 0);
        first.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
        S_CAPTURE_HEADER header;
        std::string notCapture;
        if (!ParseCaptureHeader(first.substr(0, first.find('\n')), header, notCapture)) {
            reason =
                "is not a capture file, so it is left alone (a capture replaces only an "
                "earlier capture or an empty file)";
            return -1;
        }
        notes.push_back(path + ": replacing the earlier capture in it");
    }
    // link describes the path itself and info what it leads to; the note is for the user, who may
    // not expect the target to be written.
    if (S_ISLNK(link.st_mode)) {
        std::error_code code;
        const std::filesystem::path target = std::filesystem::canonical(path, code);
        notes.push_back(path + ": a symbolic link; the capture goes to " +
                        (code ? std::string("the file it leads to") : target.string()));
    }
    // Emptying comes last, after each check that can refuse the file. Release then hands the
    // descriptor to the caller; on the earlier returns the CFileDescriptor closes it.
    if (::ftruncate(file.Get(), 0) != 0) {
        reason = ErrorText(errno);
        return -1;
    }
    return file.Release();
}

// A FIFO, a terminal or /dev/null at path (info). -1 with reason when it is refused.
int OpenStream(const std::string& path, const struct stat& info, std::string& reason) {
    // Directories, block devices and sockets are turned down before an open is tried.
    if (!S_ISFIFO(info.st_mode) && !S_ISCHR(info.st_mode)) {
        reason = "is " + DescribeFileType(info.st_mode) + kCaptureTargets;
        return -1;
    }
    // Without waiting: a FIFO that no program reads refuses at once instead of blocking.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        // ENXIO on a FIFO opened for writing without waiting means that no reader has it open; the
        // user gets an instruction instead of the bare system text.
        reason = S_ISFIFO(info.st_mode) && errno == ENXIO
                     ? "is a FIFO that no program reads; start its reader first"
                     : ErrorText(errno);
        return -1;
    }
    // Whether a character device is a terminal can be asked on an open descriptor only, so this
    // check follows the open and has to close it again on refusal.
    if (S_ISCHR(info.st_mode) && !::isatty(fd) && info.st_rdev != makedev(1, 3)) {
        ::close(fd);
        reason = std::string("is a device") + kCaptureTargets;
        return -1;
    }
    // Written to as a pipe is: a slow reader slows the program down, no line is cut.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

}  // namespace

// Returns a descriptor that the caller owns, or -1 with error set to the path and the reason. The
// order matters: create if missing, examine what a link leads to, rule out files the run reads,
// and only then open by type. notes collects messages for a capture that may still go ahead.
int OpenCaptureFile(const std::string& path, const std::vector<S_FILE_IN_USE>& inUse,
                    std::vector<std::string>& notes, std::string& error) {
    std::string reason;
    const auto refused = [&] {
        error = path + ": " + reason;
        return -1;
    };
    struct stat link {};
    // The optional is filled for a failure too, with -1, so this branch takes both the new file
    // and the error; an empty one means the path exists.
    if (const std::optional<int> created = CreateIfMissing(path, link, reason)) {
        return *created >= 0 ? *created : refused();
    }
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        // lstat found the path but stat did not, so the link itself is there and its target is
        // missing. No file is created through such a link.
        reason = S_ISLNK(link.st_mode) && errno == ENOENT
                     ? "is a symbolic link that leads to no file"
                     : ErrorText(errno);
        return refused();
    }
    reason = InUseReason(info, inUse);
    if (!reason.empty()) {
        return refused();
    }
    const int fd = S_ISREG(info.st_mode) ? OpenEarlierCapture(path, link, info, notes, reason)
                                         : OpenStream(path, info, reason);
    return fd >= 0 ? fd : refused();
}

CRecordingBackend::CRecordingBackend(std::shared_ptr<IScsiBackend> inner, CFileDescriptor file,
                                     std::string name, const S_CAPTURE_HEADER& header)
    : m_pInner(std::move(inner)), m_file(std::move(file)), m_strName(std::move(name)) {
    struct stat info {};
    // A pipe or socket whose reader has gone raises SIGPIPE on write, a regular file does not, so
    // WriteLine holds the signal back for those two kinds alone.
    m_bPipe =
        ::fstat(m_file.Get(), &info) == 0 && (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode));
    // The header goes out during construction, so it precedes any exchange. A failure here does
    // not throw; it is kept for Failure(), which Start asks right after.
    WriteLine(FormatCaptureHeader(header));
}

DeviceHandle CRecordingBackend::Open(char letter) {
    // Drops a refusal left over from an earlier open, so that the one Remember takes afterwards
    // belongs to this call. Reopen and OpenNotify do the same.
    TakeOpenRefusal();
    const Milliseconds start = Now();
    return Remember(m_pInner->Open(letter), letter, false, start);
}

DeviceHandle CRecordingBackend::Reopen(char letter) {
    TakeOpenRefusal();
    const Milliseconds start = Now();
    return Remember(m_pInner->Reopen(letter), letter, false, start);
}

DeviceHandle CRecordingBackend::OpenNotify(char letter) {
    TakeOpenRefusal();
    const Milliseconds start = Now();
    // Passes true for exclusive, which is how the capture tells a refused OpenNotify from a
    // refused Open or Reopen.
    return Remember(m_pInner->OpenNotify(letter), letter, true, start);
}

// Ties a good handle to its letter, since Execute is given just the handle but a line needs the
// letter. A successful open writes no line. The lock is confined to the first branch because
// WriteLine takes the same mutex.
DeviceHandle CRecordingBackend::Remember(DeviceHandle handle, char letter, bool exclusive,
                                         Milliseconds start) {
    if (handle != INVALID_HANDLE_VALUE) {
        std::lock_guard lock(m_mutex);
        m_mapLetters[handle] = letter;
        return handle;
    }
    // A letter without a device is no refusal; one the system refused to open is.
    if (std::optional<AccessProblem> refusal = TakeOpenRefusal()) {
        S_CAPTURE_OPEN open;
        open.letter = letter;
        open.exclusive = exclusive;
        open.problem = std::move(*refusal);
        open.durationMs = (Now() - start).count();
        WriteLine(FormatCaptureOpen(open));
    }
    return handle;
}

void CRecordingBackend::Close(DeviceHandle handle) {
    {
        // The handle is forgotten before it is closed: once closed, its value may be given out
        // again by an open on another thread, and a late erase would remove that new entry.
        std::lock_guard lock(m_mutex);
        m_mapLetters.erase(handle);
    }
    m_pInner->Close(handle);
}

ScsiOutcome CRecordingBackend::Execute(DeviceHandle handle, const Cdb& cdb, int direction,
                                       std::span<std::uint8_t> data) {
    std::vector<std::uint8_t> sent;
    // Copied before the call, as the inner backend gets the buffer in writable form and the
    // capture must show what was handed over.
    if (direction == SCSI_IOCTL_DATA_OUT) {
        sent.assign(data.begin(), data.end());
    }
    const Milliseconds start = Now();
    // Runs without the mutex held, so a slow command on one drive does not hold up another
    // thread's. The duration is taken before the lookup and the write, which keeps the recording's
    // own time out of it.
    const ScsiOutcome outcome = m_pInner->Execute(handle, cdb, direction, data);
    const Milliseconds duration = Now() - start;
    char letter = 0;
    {
        std::lock_guard lock(m_mutex);
        if (const auto found = m_mapLetters.find(handle); found != m_mapLetters.end()) {
            letter = found->second;
        }
    }
    // A handle that this recorder did not open has no letter, so its command is carried out but
    // not recorded.
    if (letter != 0) {
        WriteLine(FormatCaptureExchange(
            MakeCaptureExchange(letter, cdb, direction, sent, data, outcome, duration)));
    }
    return outcome;
}

void CRecordingBackend::WriteLine(std::string line) {
    line.push_back('\n');
    // Held for the whole line, so lines from several threads do not mix, even when one line takes
    // more than one write.
    std::lock_guard lock(m_mutex);
    if (!m_strFailure.empty()) {
        return;  // stopped: one message says so, at the end
    }
    int failure = 0;
    {
        CPipeSignalHold hold(m_bPipe);
        std::string_view rest = line;
        while (!rest.empty()) {
            const ssize_t written = ::write(m_file.Get(), rest.data(), rest.size());
            if (written < 0 && errno == EINTR) {
                continue;
            }
            // A write may take part of the line, and the loop sends the rest. A result of 0 would
            // repeat forever, so it is treated as EIO. The errno is saved at once, before the
            // hold's destructor makes calls that can change it.
            if (written <= 0) {
                failure = written < 0 ? errno : EIO;
                break;
            }
            rest.remove_prefix(static_cast<std::size_t>(written));
        }
        if (failure == EPIPE) {
            hold.TakeBrokenPipe();
        }
    }
    if (failure != 0) {
        m_strFailure = "cannot write the capture to " + m_strName + " (" + ErrorText(failure) + ")";
        // The header is among the counted lines, hence the minus one. With a count of 0 the header
        // itself failed, and there is no recording to speak of.
        if (m_nLines > 0) {
            m_strFailure += "; recording stopped after " + std::to_string(m_nLines - 1) +
                            " exchange(s), the commands after them are not in it";
        }
        return;
    }
    ++m_nLines;
}

std::string CRecordingBackend::Failure() const {
    std::lock_guard lock(m_mutex);
    return m_strFailure;
}

// Puts the earlier backend back, so commands no longer pass through the recorder. Without a
// successful Start there is no recorder and nothing to undo.
CScsiRecording::~CScsiRecording() {
    if (m_pRecorder) {
        SetScsiBackend(m_pRecorder->Inner());
    }
}

// The global backend is switched last, so a false return leaves it as it was, with error telling
// why. On success error is emptied and the recording lasts until this object is destroyed.
bool CScsiRecording::Start(const std::string& path, const std::string& program,
                           const std::string& version, std::string& error,
                           const std::string& sysfsRoot, const std::vector<S_FILE_IN_USE>& inUse) {
    m_notes.clear();
    CFileDescriptor file(OpenCaptureFile(path, inUse, m_notes, error));
    if (file.Get() < 0) {
        return false;
    }
    std::shared_ptr<IScsiBackend> inner = GetSharedScsiBackend();
    S_CAPTURE_HEADER header;
    header.program = program;
    header.version = version;
    header.kernel = ReadKernelRelease();
    header.distribution = ReadDistribution();
    header.started = FormatUtcNow();
    std::error_code noSg;
    // The error_code form does not throw; a path that cannot be examined counts as not loaded.
    header.sgModuleLoaded = std::filesystem::exists(sysfsRoot + "/module/sg", noSg);
    header.capSysRawio = HoldsRawIoCapability();
    for (DeviceEntry& entry : inner->ListDevices()) {
        S_SYSFS_IDENTITY identity;
        // The identity is looked up by block node, so a drive without one is listed with empty
        // vendor, model and revision.
        if (!entry.blockNode.empty()) {
            identity = ReadSysfsIdentity(sysfsRoot, entry.blockNode);
        }
        header.devices.push_back({std::move(entry), std::move(identity.vendor),
                                  std::move(identity.model), std::move(identity.revision)});
    }
    // The descriptor moves into the recorder, so it is closed with the recorder, also when the
    // header could not be written.
    auto recorder =
        std::make_shared<CRecordingBackend>(std::move(inner), std::move(file), path, header);
    if (error = recorder->Failure(); !error.empty()) {
        return false;  // not even the header went out
    }
    m_pRecorder = std::move(recorder);
    SetScsiBackend(m_pRecorder);
    return true;
}

}  // namespace platform
