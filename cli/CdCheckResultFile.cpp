// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/CdCheckResultFile.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "emulator/SavedSettingsFile.h"
#include "platform/files/Files.h"
#include "platform/locale/JsonText.h"

namespace cli {

namespace {

using json = nlohmann::ordered_json;

// A result file is small; anything larger is not one.
constexpr std::uintmax_t kMaxResultFileSize = std::uintmax_t{64} * 1024;
// Written into the kept file and compared when it is read back, so a file with another format
// number counts as no result.
constexpr int kResultFormat = 1;

}  // namespace

// The writer and the reader both build the path here, so they agree on it: letter D in folder /s
// gives /s/cdcheck-D.json.
std::string KeptCdCheckPath(const std::string& folder, char letter) {
    return (std::filesystem::path(folder) / (std::string("cdcheck-") + letter + ".json")).string();
}

std::string KeptCdCheckFolder() {
    return emu::StateFolder();
}

bool KeepCdCheckResult(char letter, const std::string& label, const json& result,
                       std::int64_t finished, std::string& error) {
    const std::string folder = KeptCdCheckFolder();
    if (folder.empty()) {
        error = "neither XDG_STATE_HOME nor HOME is set";
        return false;
    }
    std::error_code code;
    std::filesystem::create_directories(folder, code);
    if (code) {
        error = "cannot create " + folder + ": " + code.message();
        return false;
    }
    // result must hold mode, level, condition and samples, since at() throws when one is missing;
    // the rest of the cdcheck object, such as its tracks, is left out.
    const json kept = {{"format", kResultFormat},
                       {"drive", std::string(1, letter)},
                       {"label", label},
                       {"finished", finished},
                       {"mode", result.at("mode")},
                       {"level", result.at("level")},
                       {"condition", result.at("condition")},
                       {"samples", result.at("samples")}};
    return platform::ReplaceFile(KeptCdCheckPath(folder, letter), platform::DumpJson(kept) + "\n",
                                 0644, error);
}

std::optional<S_KEPT_CDCHECK> ReadKeptCdCheck(const std::string& folder, char letter) {
    const std::string path = KeptCdCheckPath(folder, letter);
    std::error_code code;
    // A missing file, a folder or an oversized file ends here before anything is read. file_size
    // returns the largest uintmax_t on an error, which also exceeds the limit.
    if (!std::filesystem::is_regular_file(path, code) ||
        std::filesystem::file_size(path, code) > kMaxResultFileSize || code) {
        return std::nullopt;
    }
    std::ifstream file(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    // With exceptions off, text that is no JSON gives a discarded value, which the is_object test
    // below turns away.
    const json kept = json::parse(text, nullptr, false);
    // The word under key when it is one of allowed, else an empty string, which the test further
    // down takes as a bad file: level "E" gives "".
    const auto word = [&](const char* key, std::initializer_list<const char*> allowed) {
        if (!kept.contains(key) || !kept[key].is_string()) {
            return std::string();
        }
        std::string value = kept[key];
        for (const char* known : allowed) {
            if (value == known) {
                return value;
            }
        }
        return std::string();
    };
    const auto count = [&](const char* key) -> std::optional<std::uint64_t> {
        // operator[] on a const object needs the key to exist, so count may run only after the
        // check for samples below.
        const json& samples = kept["samples"];
        if (!samples.is_object() || !samples.contains(key) || !samples[key].is_number_unsigned()) {
            return std::nullopt;
        }
        return samples[key].get<std::uint64_t>();
    };
    if (!kept.is_object() || kept.value("format", 0) != kResultFormat || !kept.contains("label") ||
        !kept["label"].is_string() || !kept.contains("finished") ||
        !kept["finished"].is_number_integer() || !kept.contains("samples")) {
        return std::nullopt;
    }
    S_KEPT_CDCHECK result;
    result.label = kept["label"];
    result.finished = kept["finished"];
    result.mode = word("mode", {"full", "quick"});
    result.level = word("level", {"A", "B", "C", "D"});
    result.condition = word("condition", {"good", "normal", "low", "bad"});
    const auto b = count("levelB");
    const auto c = count("levelC");
    const auto d = count("levelD");
    // One unknown word or missing count drops the whole file. A count of zero passes, as the
    // optionals are tested and not their values.
    if (result.mode.empty() || result.level.empty() || result.condition.empty() || !b || !c || !d) {
        return std::nullopt;
    }
    result.levelB = *b;
    result.levelC = *c;
    result.levelD = *d;
    return result;
}

}  // namespace cli
