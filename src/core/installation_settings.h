#pragma once

// The settings of an installation: where the service and the upload server are, and
// the upload account. None has a built-in value; a missing file or key stops the start.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quillora {

struct InstallationSettings {
    std::string serviceHost;          // host name, optionally ":port"
    std::string serviceSiteName;      // the web-site name shown in messages
    std::string supportEmailAddress;  // shown when a document cannot be transferred
    std::string uploadHost;           // host name, optionally ":port" (21 otherwise)
    std::string uploadUserName;
    std::string uploadPassword;  // never logged
};

struct SettingsResult {
    std::optional<InstallationSettings> settings;
    std::string error;  // names the file or the key; never a value
};

// "key = value" lines; blank lines and lines starting with "#" are skipped. Blanks
// around the key and the value are dropped.
SettingsResult parseInstallationSettings(std::string_view text, std::string_view sourceName);
SettingsResult loadInstallationSettings(const std::filesystem::path& path);

// $QUILLORA_SETTINGS when set, otherwise /etc/quillora/quillora.conf.
std::filesystem::path installationSettingsPath();

}  // namespace quillora
