/*
 * Loads an installation's settings from "key = value" text into an InstallationSettings, or
 * returns an error that names the source and a line or a key. installationSettingsPath chooses the
 * file, loadInstallationSettings reads the whole file and passes its text to
 * parseInstallationSettings. The parser first collects every key into a map, and only then copies
 * the six required keys into the struct.
 */
#include "core/installation_settings.h"

#include <array>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "core/text.h"

namespace quillora {

namespace {

std::string_view stripBlanks(std::string_view text) {
    // Only space, tab and carriage return count as blanks, so a line ending in "\r\n" loses its
    // "\r" here. A line made only of blanks yields an empty view and is then skipped as blank.
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

}  // namespace

SettingsResult parseInstallationSettings(std::string_view text, std::string_view sourceName) {
    // With std::less<> the string_view keys of the field table can be looked up without building a
    // std::string. A key that appears twice keeps its last value. Keys that are not in the table
    // are kept but never read.
    std::map<std::string, std::string, std::less<>> values;
    int lineNumber = 0;
    for (const std::string& rawLine : splitText(text, "\n")) {
        // Counted before any line is skipped, so the number in an error matches the line in the
        // file, comments and blank lines included.
        ++lineNumber;
        const std::string_view line = stripBlanks(rawLine);
        if (line.empty() || line.front() == '#') {
            continue;
        }
        // The first "=" splits the line, so a value may itself contain "=": "a = b=c" gives key
        // "a" and value "b=c". An empty value ("a =") is accepted.
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) {
            return {std::nullopt, std::string(sourceName) + ", line " + std::to_string(lineNumber) +
                                      ": expected \"key = value\""};
        }
        values[std::string(stripBlanks(line.substr(0, equals)))] =
            std::string(stripBlanks(line.substr(equals + 1)));
    }

    InstallationSettings settings;
    const std::array<std::pair<std::string_view, std::string*>, 6> fields{{
        {"serviceHost", &settings.serviceHost},
        {"serviceSiteName", &settings.serviceSiteName},
        {"supportEmailAddress", &settings.supportEmailAddress},
        {"uploadHost", &settings.uploadHost},
        {"uploadUserName", &settings.uploadUserName},
        {"uploadPassword", &settings.uploadPassword},
    }};
    // Stops at the first required key that is missing, in table order. The error names only that
    // key.
    for (const auto& [key, target] : fields) {
        const auto found = values.find(key);
        if (found == values.end()) {
            return {std::nullopt, std::string(sourceName) + ": the setting \"" + std::string(key) +
                                      "\" is missing"};
        }
        *target = found->second;
    }
    return {settings, {}};
}

SettingsResult loadInstallationSettings(const std::filesystem::path& path) {
    // Binary mode leaves "\r" in the text; stripBlanks removes it from each line.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return {std::nullopt, "The settings file " + path.string() + " cannot be read"};
    }
    std::ostringstream text;
    text << file.rdbuf();
    return parseInstallationSettings(text.str(), path.string());
}

std::filesystem::path installationSettingsPath() {
    // An empty variable counts as unset and falls back to the default path.
    if (const char* named = std::getenv("QUILLORA_SETTINGS"); named && *named) {
        return named;
    }
    return "/etc/quillora/quillora.conf";
}

}  // namespace quillora
