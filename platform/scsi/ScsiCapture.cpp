// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/scsi/ScsiCapture.h"

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>

#include "platform/locale/JsonText.h"
#include "platform/scsi/DeviceCatalog.h"
#include "platform/scsi/SystemFacts.h"

namespace platform {
namespace {

using json = nlohmann::ordered_json;

constexpr const char* kCaptureKind = "halvern-drive capture";
constexpr char kHexDigits[] = "0123456789ABCDEF";
// A header holds objects in a list in an object; no line of ours goes deeper than that.
constexpr int kMaxCaptureDepth = 8;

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
    bytes.clear();
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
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
    json value = json::parse(
        line.begin(), line.end(),
        [&tooDeep](int depth, json::parse_event_t event, const json&) {
            if ((event == json::parse_event_t::object_start ||
                 event == json::parse_event_t::array_start) &&
                depth >= kMaxCaptureDepth) {
                tooDeep = true;
                return false;  // left out, with all it holds
            }
            return !tooDeep;
        },
        false);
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

bool GetString(const json& object, const char* key, std::string& out) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return false;
    out = found->get<std::string>();
    return true;
}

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

}  // namespace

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
    if (outcome.kind == ScsiOutcome::Kind::Refused) {
        exchange.refused = true;
        exchange.osError = outcome.osError;
        exchange.reason = outcome.reason != nullptr ? outcome.reason : "";
        return exchange;
    }
    if (direction == SCSI_IOCTL_DATA_IN) {
        const std::size_t moved =
            data.size() - std::min<std::size_t>(outcome.residual, data.size());
        exchange.returned.assign(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(moved));
    }
    exchange.status = outcome.scsiStatus;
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

std::string FormatCaptureHeader(const S_CAPTURE_HEADER& header) {
    json devices = json::array();
    for (const S_CAPTURE_DEVICE& device : header.devices) {
        devices.push_back({{"letter", std::string(1, device.entry.letter)},
                           {"node", device.entry.node},
                           {"blockNode", device.entry.blockNode},
                           {"description", device.entry.description},
                           {"vendor", device.vendor},
                           {"model", device.model},
                           {"revision", device.revision}});
    }
    return Dump({{"capture", kCaptureKind},
                 {"format", kCaptureFormat},
                 {"program", header.program},
                 {"version", header.version},
                 {"kernel", header.kernel},
                 {"distribution", header.distribution},
                 {"started", header.started},
                 {"devices", devices}});
}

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
    if (!GetUnsigned(object, "format", format, 1000) || format != kCaptureFormat) {
        error = "format: not " + std::to_string(kCaptureFormat);
        return false;
    }
    header = S_CAPTURE_HEADER{};
    GetString(object, "program", header.program);
    GetString(object, "version", header.version);
    GetString(object, "kernel", header.kernel);
    GetString(object, "distribution", header.distribution);
    GetString(object, "started", header.started);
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
        GetString(device, "blockNode", entry.entry.blockNode);
        GetString(device, "description", entry.entry.description);
        GetString(device, "vendor", entry.vendor);
        GetString(device, "model", entry.model);
        GetString(device, "revision", entry.revision);
        header.devices.push_back(std::move(entry));
    }
    return true;
}

bool ParseCaptureExchange(std::string_view line, S_CAPTURE_EXCHANGE& exchange, std::string& error) {
    const json object = ParseObject(line, error);
    if (!error.empty()) {
        return false;
    }
    if (object.is_null()) {
        error = "not a JSON object";
        return false;
    }
    exchange = S_CAPTURE_EXCHANGE{};
    std::string text;
    if (!GetString(object, "letter", text) || text.size() != 1 || text[0] < 'A' || text[0] > 'Z') {
        error = "letter: not a drive letter";
        return false;
    }
    exchange.letter = text[0];
    std::vector<std::uint8_t> bytes;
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
    if (exchange.direction == SCSI_IOCTL_DATA_OUT &&
        (!GetHex(object, "sent", exchange.sent) || exchange.sent.size() != exchange.length)) {
        error = "sent: not the transfer length of hex bytes";
        return false;
    }
    if (!GetUnsigned(object, "ms", exchange.durationMs, INT32_MAX)) {
        error = "ms: not a duration";
        return false;
    }
    if (const auto refused = object.find("refused"); refused != object.end()) {
        if (!refused->is_object() || !GetUnsigned(*refused, "errno", exchange.osError, 4095)) {
            error = "refused: no errno";
            return false;
        }
        exchange.refused = true;
        GetString(*refused, "reason", exchange.reason);
        return true;
    }
    if (exchange.direction == SCSI_IOCTL_DATA_IN &&
        (!GetHex(object, "returned", exchange.returned) ||
         exchange.returned.size() > exchange.length)) {
        error = "returned: not at most the transfer length of hex bytes";
        return false;
    }
    if (!GetUnsigned(object, "status", exchange.status, 0xFF) ||
        !GetHex(object, "sense", exchange.sense) || exchange.sense.size() > kRawSenseCapacity ||
        !GetUnsigned(object, "host", exchange.hostStatus, 0xFFFF) ||
        !GetUnsigned(object, "driver", exchange.driverStatus, 0xFFFF)) {
        error = "status, sense, host or driver missing or out of range";
        return false;
    }
    return true;
}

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

CRecordingBackend::CRecordingBackend(std::shared_ptr<IScsiBackend> inner, FilePointer file,
                                     const S_CAPTURE_HEADER& header)
    : m_pInner(std::move(inner)), m_pFile(std::move(file)) {
    WriteLine(FormatCaptureHeader(header));
}

DeviceHandle CRecordingBackend::Open(char letter) {
    return Remember(m_pInner->Open(letter), letter);
}

DeviceHandle CRecordingBackend::OpenNotify(char letter) {
    return Remember(m_pInner->OpenNotify(letter), letter);
}

DeviceHandle CRecordingBackend::Remember(DeviceHandle handle, char letter) {
    if (handle != INVALID_HANDLE_VALUE) {
        std::lock_guard lock(m_mutex);
        m_mapLetters[handle] = letter;
    }
    return handle;
}

void CRecordingBackend::Close(DeviceHandle handle) {
    {
        std::lock_guard lock(m_mutex);
        m_mapLetters.erase(handle);
    }
    m_pInner->Close(handle);
}

ScsiOutcome CRecordingBackend::Execute(DeviceHandle handle, const Cdb& cdb, int direction,
                                       std::span<std::uint8_t> data) {
    std::vector<std::uint8_t> sent;
    if (direction == SCSI_IOCTL_DATA_OUT) {
        sent.assign(data.begin(), data.end());
    }
    const Milliseconds start = Now();
    const ScsiOutcome outcome = m_pInner->Execute(handle, cdb, direction, data);
    const Milliseconds duration = Now() - start;
    char letter = 0;
    {
        std::lock_guard lock(m_mutex);
        if (const auto found = m_mapLetters.find(handle); found != m_mapLetters.end()) {
            letter = found->second;
        }
    }
    if (letter != 0) {
        WriteLine(FormatCaptureExchange(
            MakeCaptureExchange(letter, cdb, direction, sent, data, outcome, duration)));
    }
    return outcome;
}

void CRecordingBackend::WriteLine(const std::string& line) {
    std::lock_guard lock(m_mutex);
    std::fwrite(line.data(), 1, line.size(), m_pFile.get());
    std::fputc('\n', m_pFile.get());
    std::fflush(m_pFile.get());
}

CScsiRecording::~CScsiRecording() {
    if (m_pRecorder) {
        SetScsiBackend(m_pRecorder->Inner());
    }
}

bool CScsiRecording::Start(const std::string& path, const std::string& program,
                           const std::string& version, std::string& error,
                           const std::string& sysfsRoot) {
    FilePointer file(std::fopen(path.c_str(), "we"));
    if (!file) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    std::shared_ptr<IScsiBackend> inner = GetSharedScsiBackend();
    S_CAPTURE_HEADER header;
    header.program = program;
    header.version = version;
    header.kernel = ReadKernelRelease();
    header.distribution = ReadDistribution();
    header.started = FormatUtcNow();
    for (DeviceEntry& entry : inner->ListDevices()) {
        S_SYSFS_IDENTITY identity;
        if (!entry.blockNode.empty()) {
            identity = ReadSysfsIdentity(sysfsRoot, entry.blockNode);
        }
        header.devices.push_back({std::move(entry), std::move(identity.vendor),
                                  std::move(identity.model), std::move(identity.revision)});
    }
    m_pRecorder = std::make_shared<CRecordingBackend>(std::move(inner), std::move(file), header);
    SetScsiBackend(m_pRecorder);
    return true;
}

}  // namespace platform
